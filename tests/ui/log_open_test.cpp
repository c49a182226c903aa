// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// A log opened is held once: the session reads its bytes in the input box's document. Whatever
// then changes the document (typing, undo, a followed log's appends, another log, the window
// closing), the session holds exactly the box's bytes and the frames they give.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "decode/marker_tally.h"
#include "tests/support/twelve_frames.h"
#include "tests/support/window_controls.h"
#include "tests/support/window_files.h"
#include "tests/support/window_fixture.h"
#include "ui/form1.h"
#include "ui/input_box.h"
#include "ui/long_lines.h"

using brx1::testing::WriteFile;

namespace {

int CountLineFrames(const QByteArray& text) {
  return static_cast<int>(
      brx1::CountFrames(std::string_view(text.constData(), text.size()), brx1::ScanMode::Line));
}

}  // namespace

class LogOpenTest : public QObject, protected brx1::testing::WindowFixture {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  QString path(const QString& name) const { return dir_->filePath(name); }
  brx1::ui::InputBox* box() const { return ui().input(); }

  // The session's bytes are the box's, frame for frame.
  void checkSessionIsTheBox() {
    QCOMPARE(QByteArrayView(session_->text()), box()->bytes());
    QCOMPARE(tables_->FrameCount, CountLineFrames(session_->text()));
  }
  bool sessionReadsTheBox() const {
    return !session_->text().isEmpty() && session_->text().constData() == box()->bytes().data();
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    openWindow();
  }
  void cleanup() { closeWindow(); }

  // Typing and undo change the document: the session takes a copy of its own first, then the
  // edit, so it never reads bytes the box has moved or freed.
  void editsOfAnOpenedLogReachTheSession() {
    const QByteArray log = QByteArray(kTwelveFrames).repeated(4);
    WriteFile(path("pass.log"), log);
    QVERIFY(form_->openLog(path("pass.log")));
    QVERIFY(sessionReadsTheBox());
    QCOMPARE(session_->text(), log);
    checkSessionIsTheBox();
    const int frames = tables_->FrameCount;

    QTest::keyClick(box(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(box(), "12:59 UTC BRX1 43CC40805A12300186A07F00");
    QTest::keyClick(box(), Qt::Key_Return);
    QVERIFY(!sessionReadsTheBox());
    checkSessionIsTheBox();
    QCOMPARE(tables_->FrameCount, frames + 1);
    box()->undo();
    checkSessionIsTheBox();
    QCOMPARE(session_->text(), log);
  }

  // A followed log grows after the bytes the box holds; a second log replaces the first, whose
  // document goes once the event loop turns.
  void appendsAndAnotherLogReplaceAnOpenedOne() {
    const QByteArray first = QByteArray(kTwelveFrames).repeated(2);
    WriteFile(path("first.log"), first);
    QVERIFY(form_->followLog(path("first.log")));
    QVERIFY(sessionReadsTheBox());
    WriteFile(path("first.log"), "12:59 UTC BRX1 43CC40805A12300186A07F00\n", true);
    form_->logFollower()->poll();
    QVERIFY(session_->text().startsWith(first));
    QCOMPARE(session_->text().size(), first.size() + 40);
    checkSessionIsTheBox();

    const QByteArray second = QByteArray(kTwelveFrames).repeated(3);
    WriteFile(path("second.log"), second);
    QVERIFY(form_->openLog(path("second.log")));
    QVERIFY(sessionReadsTheBox());
    QCoreApplication::processEvents();
    QCOMPARE(session_->text(), second);
    checkSessionIsTheBox();
    WriteFile(path("third.log"), first);
    QVERIFY(form_->openLog(path("third.log")));  // before the event loop turns
    QCOMPARE(session_->text(), first);
    checkSessionIsTheBox();
  }

  // A log with a line too long for the box is shown cut: the session keeps the bytes itself.
  void logShownCutKeepsItsBytesInTheSession() {
    const QByteArray log = kTwelveFrames + QByteArray(brx1::ui::InputBox::kLongLineBytes + 1, 'x');
    WriteFile(path("long.log"), log);
    QVERIFY(form_->openLog(path("long.log")));
    QVERIFY(box()->showsLinesCut());
    QCOMPARE(session_->text(), log);
    QCOMPARE(tables_->FrameCount, 12);
  }

  // The check for lines too long for the box, made as a log is opened, agrees with the cut the box
  // makes, wherever the line ends fall among blocks of sixteen bytes.
  void longLineCheckAgreesWithTheCut_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("holdsLong");
    const QByteArray line = "12:50 UTC BRX1 43CC40805A12300186A07F00";  // 39 bytes
    QTest::newRow("empty") << QByteArray() << 39 << false;
    QTest::newRow("lines at the limit, LF") << (line + "\n").repeated(5) << 39 << false;
    QTest::newRow("lines past the limit, LF") << (line + "\n").repeated(5) << 38 << true;
    QTest::newRow("CR LF") << (line + "\r\n").repeated(5) << 39 << false;
    QTest::newRow("CR only, past") << (line + "\r").repeated(5) << 38 << true;
    QTest::newRow("the last line, unended") << (line + "\n") + line + "x" << 39 << true;
    QTest::newRow("a short limit") << QByteArray("ab\ncdef\ngh") << 3 << true;
    for (int offset = 0; offset < 20; offset += 3) {
      const QByteArray before = QByteArray(offset, 'a') + "\n";
      QTest::addRow("a long line after %d bytes", offset)
          << before + QByteArray(100, 'x') + "\r\n" + line << 99 << true;
      QTest::addRow("a line at the limit after %d bytes", offset)
          << before + QByteArray(100, 'x') + "\r\n" + line << 100 << false;
    }
  }
  void longLineCheckAgreesWithTheCut() {
    QFETCH(QByteArray, text);
    QFETCH(int, limit);
    QFETCH(bool, holdsLong);
    QCOMPARE(brx1::ui::HasLongLine(text, limit), holdsLong);
    QCOMPARE(brx1::ui::CutLongLines(text, limit, nullptr), holdsLong);
  }

  // The window closes before the session: the session keeps the bytes it read in the box.
  void sessionOutlivesTheWindowWithItsBytes() {
    const QByteArray log = QByteArray(kTwelveFrames).repeated(2);
    WriteFile(path("pass.log"), log);
    QVERIFY(form_->openLog(path("pass.log")));
    QVERIFY(sessionReadsTheBox());
    form_.reset();
    QCOMPARE(session_->text(), log);
    session_->setScanMode(brx1::ScanMode::Pass);  // parses the bytes again
    QCOMPARE(session_->text(), log);
  }
};

QTEST_MAIN(LogOpenTest)
#include "log_open_test.moc"
