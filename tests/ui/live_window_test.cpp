// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The window as a live tool with files in: logs opened, dropped and followed as they grow, and
// standard input read as it arrives (files out are in files_out_test). File dialogs and message
// boxes are scripted.
#include <sys/stat.h>
#include <unistd.h>

#include <qcustomplot.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QUrl>
#include <atomic>
#include <cstdio>
#include <memory>

#include "tests/support/twelve_frames.h"
#include "tests/support/window_controls.h"
#include "tests/support/window_files.h"
#include "tests/support/window_fixture.h"
#include "ui/chart_view.h"
#include "ui/form1.h"
#include "ui/log_loader.h"
#include "ui/look.h"

using brx1::testing::DecodeOnCommandLine;
using brx1::testing::FindControl;
using brx1::testing::WriteFile;
using brx1::ui::Form1;

namespace {

// The fixture's lines, each with its line end.
QList<QByteArray> TwelveLines() {
  QList<QByteArray> lines = QByteArray(kTwelveFrames).split('\n');
  lines.removeLast();
  for (QByteArray& line : lines) line += '\n';
  return lines;
}

QByteArray Join(const QList<QByteArray>& lines, qsizetype from, qsizetype to) {
  QByteArray joined;
  for (qsizetype i = from; i < to; ++i) joined += lines[i];
  return joined;
}

}  // namespace

class LiveWindowTest : public QObject, protected brx1::testing::WindowFixture {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  const QList<QByteArray> lines_ = TwelveLines();

  QAction* action(const char* name) const { return FindControl<QAction>(*form_, name); }
  QString path(const QString& name) const { return dir_->filePath(name); }
  QString text() const { return ui().input()->toPlainText(); }
  // The status line's whole text, also where it is shortened.
  QString status() const {
    return ui().statusLine()->toolTip().isEmpty() ? ui().statusLine()->text()
                                                  : ui().statusLine()->toolTip();
  }
  void poll() { form_->logFollower()->poll(); }
  void setInput(const QByteArray& text) { ui().input()->setPlainText(QString::fromUtf8(text)); }

  // A drag of `data` onto `target`, entered, moved and dropped at its centre.
  void drop(QWidget* target, const QMimeData& data) {
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    QVERIFY(dropped.isAccepted());
  }

 private slots:
  void initTestCase() {
    brx1::ui::ApplyApplicationLook(*qApp);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    openWindow();
  }
  void cleanup() { closeWindow(); }

  void fileMenuOffersFilesInAndOut() {
    QStringList entries;
    for (QAction* entry : ui().fileMenu()->actions())
      entries << (entry->isSeparator() ? QString("-") : QString(entry->text()).remove('&'));
    QCOMPARE(entries, (QStringList{"Open log…", "Open sample log", "Follow log…", "Stop following",
                                   "-", "Open recording…", "Listen…", "Stop listening", "-",
                                   "Save frames…", "Share frames of this log…", "-", "Exit"}));
    QCOMPARE(action("MenuFileOpen")->shortcut(), QKeySequence("Ctrl+O"));
    QCOMPARE(ui().exitAction()->shortcut(), QKeySequence("Ctrl+Q"));
    QCOMPARE(action("MenuCopyFrame")->shortcut(), QKeySequence("Ctrl+Shift+C"));
    // Nothing to save, copy or stop yet.
    for (const char* name : {"MenuFileSaveFrames", "MenuCopyFrame", "MenuFileStopFollowing"})
      QVERIFY2(!action(name)->isEnabled(), name);
    setInput(kTwelveFrames);
    QVERIFY(action("MenuFileSaveFrames")->isEnabled());
    QVERIFY(action("MenuCopyFrame")->isEnabled());
  }

  // Whatever the line ends, and with the stray bytes decoders leave, a log opens as its text
  // pasted into the emptied box would: the same frames as brx1-decode finds, a fresh undo history.
  void openLoadsTheLogAsAPaste_data() {
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("lines");
    QTest::newRow("LF") << QByteArray(kTwelveFrames) << 13;
    QTest::newRow("CR LF") << QByteArray(kTwelveFrames).replace("\n", "\r\n") << 13;
    QFile pass(BRX1_SOURCE_DIR "/tests/decode/fixtures/pass/m2a-20wpm-whole-pass.txt");
    QVERIFY(pass.open(QIODevice::ReadOnly));
    QTest::newRow("a decoder's output that ends in NUL") << pass.readAll() << -1;
    QTest::newRow("Latin-1 letters of a noisy pass")
        << QByteArray("\xe9t\xe9 \xc4\xd6\n") + kTwelveFrames + "\xfc\n"
        << 15;
  }
  void openLoadsTheLogAsAPaste() {
    QFETCH(QByteArray, log);
    QFETCH(int, lines);
    WriteFile(path("pass.log"), log);
    QTest::keyClicks(ui().input(), "typed first");
    dialogs().fileName = path("pass.log");
    action("MenuFileOpen")->trigger();
    QVERIFY2(dialogs().warnings.isEmpty(), qPrintable(dialogs().warnings.join('\n')));
    const QByteArray frames = DecodeOnCommandLine(log, "csv");
    QCOMPARE(tables_->FrameCount, frames.count('\n') - 1);
    if (lines > 0) {
      QCOMPARE(ui().input()->lines(), lines);
      QCOMPARE(ui().counter()->text(), QString("#1 / 12"));
    }
    QVERIFY(!text().contains("typed first"));
    QVERIFY(!ui().input()->isUndoAvailable());
    QVERIFY2(status().contains(path("pass.log") + " opened"), qPrintable(status()));
  }

  // A file that is no decoder's log is refused with a message; the box keeps its text and frame.
  void refusedFileLeavesTheBoxAsItWas_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");  // empty: no message
    QTest::addColumn<bool>("agree");       // to loading a large file
    QTest::newRow("missing") << "missing"
                             << "does not exist" << false;
    QTest::newRow("a folder") << "folder"
                              << "is not a file" << false;
    QTest::newRow("a named pipe") << "fifo"
                                  << "is not a file" << false;
    QTest::newRow("unreadable") << "unreadable"
                                << "cannot be read: Permission denied" << false;
    QTest::newRow("random bytes") << "random"
                                  << "does not look like" << false;
    QTest::newRow("UTF-16 text") << "utf16"
                                 << "does not look like" << false;
    QTest::newRow("over 64 MiB, declined") << "large"
                                           << "" << false;
    QTest::newRow("over 64 MiB, agreed, but zeros") << "large"
                                                    << "does not look like" << true;
  }
  void refusedFileLeavesTheBoxAsItWas() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(bool, agree);
    const QString file = path("log");
    if (kind == "folder") {
      QVERIFY(QDir().mkdir(file));
    } else if (kind == "fifo") {
      QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else if (kind == "unreadable") {
      if (::geteuid() == 0) QSKIP("root reads any file");
      WriteFile(file, kTwelveFrames);
      QFile::setPermissions(file, QFileDevice::WriteOwner);
    } else if (kind == "random") {
      QByteArray bytes(1 << 16, Qt::Uninitialized);
      QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
      WriteFile(file, bytes);
    } else if (kind == "utf16") {
      const QString log = QString::fromUtf8(kTwelveFrames);
      WriteFile(file, QByteArray(reinterpret_cast<const char*>(log.utf16()), log.size() * 2));
    } else if (kind == "large") {
      QFile large(file);
      QVERIFY(large.open(QIODevice::WriteOnly));
      QVERIFY(large.resize(brx1::kLargeLogBytes + 1));  // sparse: zeros that take no room
    }
    setInput(kTwelveFrames);
    ui().selector()->setValue(5);
    dialogs().agree = agree;
    QVERIFY(!form_->openLog(file));
    QCOMPARE(dialogs().questions.size(), kind == "large" ? 1 : 0);
    if (kind == "large") QVERIFY(dialogs().questions.front().contains("64 MiB"));
    QCOMPARE(dialogs().warnings.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
      QVERIFY2(dialogs().warnings.front().startsWith("Open log|" + file),
               qPrintable(dialogs().warnings.front()));
      QVERIFY2(dialogs().warnings.front().contains(message),
               qPrintable(dialogs().warnings.front()));
    }
    QCOMPARE(text(), QString(kTwelveFrames));
    QCOMPARE(ui().counter()->text(), QString("#5 / 12"));
    // Following refuses it alike, but for a log that is not there yet: that one is awaited
    // (followingWaitsForALogToAppear).
    if (kind == "missing") return;
    QVERIFY(!form_->followLog(file));
    QVERIFY(!form_->isFollowing());
  }

  // A decoder may be started after the window: its log is awaited, then followed from its start.
  // Cancel ends a load at any moment, also once the whole file is read and while it is decoded:
  // the input, its frames and the chart stay as they were. The worker is held at the moment until
  // the window has cancelled, so the moment is the chosen one whatever the machine's speed.
  void cancelledLoadLeavesTheInputAsItWas_data() {
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("permille");
    using Stage = brx1::ui::LogLoader::Stage;
    QTest::newRow("reading") << static_cast<int>(Stage::Reading) << 300;
    QTest::newRow("all read") << static_cast<int>(Stage::Reading) << 1000;
    QTest::newRow("checking") << static_cast<int>(Stage::Checking) << 0;
    QTest::newRow("decoding") << static_cast<int>(Stage::Parsing) << 1;
    QTest::newRow("decoded in part, read bytes given back")
        << static_cast<int>(Stage::Parsing) << 500;
  }
  void cancelledLoadLeavesTheInputAsItWas() {
    QFETCH(int, stage);
    QFETCH(int, permille);
    QByteArray big;
    while (big.size() < (5 << 20)) big += "12:50 UTC BRX1 43CC40805A12300186A07F00\n";
    WriteFile(path("big.log"), big);
    setInput(kTwelveFrames);
    ui().option(2)->click();
    const QString text = ui().input()->toPlainText();
    const int dataCount = ui().chart()->graph(0)->dataCount();

    brx1::ui::LogLoader* loader = form_->logLoader();
    std::atomic<bool> held = false;
    QSemaphore release;
    loader->setWorkerCheckpoint([&](brx1::ui::LogLoader::Stage now, int done) {
      if (static_cast<int>(now) != stage || done < permille || held.exchange(true)) return;
      // The user presses Cancel in the progress dialog.
      QMetaObject::invokeMethod(form_.get(), [this] {
        auto* dialog = form_->findChild<QProgressDialog*>();
        QVERIFY(dialog != nullptr);
        FindControl<QPushButton>(*dialog, QString())->click();
      });
      release.tryAcquire(1, 10000);
    });
    QVERIFY(!form_->openLog(path("big.log")));
    release.release();
    QVERIFY(held);
    QVERIFY(dialogs().warnings.isEmpty());
    QCOMPARE(tables_->FrameCount, 12);
    QCOMPARE(ui().input()->toPlainText(), text);
    QCOMPARE(ui().chart()->graph(0)->dataCount(), dataCount);
    QCOMPARE(ui().chartFrame()->title(), QString("Battery Voltage [V]"));
    QVERIFY(!loader->isLoading());
    // The next load goes through.
    loader->setWorkerCheckpoint({});
    QVERIFY(form_->openLog(path("big.log")));
    QCOMPARE(tables_->FrameCount, big.count('\n'));
  }

  void followingWaitsForALogToAppear() {
    setInput(kTwelveFrames);
    const QString log = path("later.log");
    QVERIFY(form_->followLog(log));
    QVERIFY(form_->isFollowing());
    QCOMPARE(status(), "Waiting for " + log + " to appear");
    QCOMPARE(tables_->FrameCount, 0);  // the input is the log's text, none so far
    poll();
    QCOMPARE(status(), "Waiting for " + log + " to appear");
    WriteFile(log, Join(lines_, 0, 2));
    QTRY_COMPARE(tables_->FrameCount, 2);  // the follower looks by itself
    QCOMPARE(text(), QString::fromUtf8(Join(lines_, 0, 2)));
    QVERIFY2(status().contains(log + " appeared: read from its start"), qPrintable(status()));
  }

  // A log dropped on the box or anywhere on the window is opened; dropped text is inserted.
  void droppedFileIsOpenedAndDroppedTextInserted() {
    const QString log = path("pass.log");
    WriteFile(log, kTwelveFrames);
    QMimeData file;  // as file managers offer a file: its URL, and its path as text
    file.setUrls({QUrl::fromLocalFile(log)});
    file.setText(log);
    drop(ui().input()->viewport(), file);
    QTRY_COMPARE(tables_->FrameCount, 12);  // opened once the drop is over
    QCOMPARE(text(), QString(kTwelveFrames));

    QMimeData words;
    words.setText("12:50 UTC BRX1 43 C8 30 70 50 1030 0186A0 70 00");
    ui().input()->clear();
    drop(ui().input()->viewport(), words);
    QCOMPARE(text(), words.text());
    QCOMPARE(tables_->FrameCount, 1);

    drop(form_.get(), file);
    QTRY_COMPARE(tables_->FrameCount, 12);
    QCOMPARE(text(), QString(kTwelveFrames));
  }

  // What the log gains is appended as it comes: a line in pieces, a character and a CR LF cut
  // between two writes, until Stop following.
  void followingAppendsWhatTheLogGains() {
    const QString log = path("pass.log");
    WriteFile(log, Join(lines_, 0, 3));
    dialogs().fileName = log;
    action("MenuFileFollow")->trigger();
    QVERIFY(form_->isFollowing());
    QCOMPARE(tables_->FrameCount, 3);
    QVERIFY(action("MenuFileStopFollowing")->isEnabled());
    QVERIFY2(status().contains("Following " + log), qPrintable(status()));

    WriteFile(log, Join(lines_, 3, 5), /*append=*/true);
    poll();
    QCOMPARE(text(), QString::fromUtf8(Join(lines_, 0, 5)));
    QCOMPARE(tables_->FrameCount, 5);

    WriteFile(log, "12:46 UTC BRX1 46 D4", /*append=*/true);
    poll();
    QVERIFY(text().endsWith("12:46 UTC BRX1 46 D4"));  // shown as it comes
    QCOMPARE(tables_->FrameCount, 5);
    WriteFile(log, " 54 AC 5C 1240 018808 7C 00\r", /*append=*/true);
    poll();
    QCOMPARE(tables_->FrameCount, 6);  // the end of the text ends the last line
    WriteFile(log, "\n\xc3", /*append=*/true);
    poll();
    WriteFile(log, "\xa9t\xc3\xa9 ok\n", /*append=*/true);
    poll();
    QVERIFY(text().endsWith("7C 00\r\nété ok\n"));
    QCOMPARE(ui().input()->lines(), 8);  // CR LF made one line end

    // The follower looks by itself.
    WriteFile(log, lines_[7], /*append=*/true);
    QTRY_COMPARE(tables_->FrameCount, 7);

    action("MenuFileStopFollowing")->trigger();
    QVERIFY(!form_->isFollowing());
    QVERIFY(!action("MenuFileStopFollowing")->isEnabled());
    QVERIFY2(status().contains("Stopped following " + log), qPrintable(status()));
    WriteFile(log, lines_[8], /*append=*/true);
    QTest::qWait(3 * brx1::LogFollower::kPollMilliseconds);
    QCOMPARE(tables_->FrameCount, 7);
  }

  // On the last frame, the selector moves on to the newest; anywhere else it stays.
  void selectorFollowsTheNewestFrameFromTheLastOnly_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("expected");
    QTest::newRow("on the last frame") << 10 << 12;
    QTest::newRow("on frame 4") << 4 << 4;
  }
  void selectorFollowsTheNewestFrameFromTheLastOnly() {
    QFETCH(int, position);
    QFETCH(int, expected);
    const QString log = path("pass.log");
    WriteFile(log, Join(lines_, 0, 10));
    QVERIFY(form_->followLog(log));
    ui().selector()->setValue(position);
    WriteFile(log, Join(lines_, 10, 12), /*append=*/true);
    poll();
    QCOMPARE(ui().selector()->value(), expected);
    QCOMPARE(ui().counter()->text(), QString("#%1 / 12").arg(expected));
    QCOMPARE(ui().valueBox(10)->text(),
             expected == 12 ? QString("100330 (0d 13:56:05)") : QString("100090 (0d 13:54:05)"));
  }

  // The user reads on while text arrives: the view and the selection stay; a view at the end
  // shows the new end.
  void viewJumpsToTheEndOnlyFromTheEnd() {
    const QString log = path("pass.log");
    WriteFile(log, QByteArray(kTwelveFrames).repeated(20));
    QVERIFY(form_->followLog(log));
    const auto select = [this](unsigned long anchor, long caret) {
      ui().input()->SendScintilla(QsciScintillaBase::SCI_SETSEL, anchor, caret);
    };
    const auto selection = [this] {
      return std::pair(ui().input()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART),
                       ui().input()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
    };
    select(100, 150);
    QScrollBar* view = ui().input()->verticalScrollBar();
    QVERIFY(view->maximum() > 100);
    view->setValue(view->maximum() / 2);
    const int middle = view->value();

    WriteFile(log, Join(lines_, 0, 5), /*append=*/true);
    poll();
    QCOMPARE(view->value(), middle);
    QCOMPARE(selection(), std::pair(100L, 150L));

    view->setValue(view->maximum());
    const int end = view->maximum();
    WriteFile(log, Join(lines_, 5, 10), /*append=*/true);
    poll();
    QVERIFY(view->maximum() > end);
    QCOMPARE(view->value(), view->maximum());
    QCOMPARE(selection(), std::pair(100L, 150L));
  }

  // Text the program appends keeps no undo steps (each would hold some 100 bytes); the user's
  // own edits stay undoable while text arrives after them.
  void appendedTextStaysOutOfTheUndoHistory() {
    const QString log = path("pass.log");
    WriteFile(log, lines_[0]);
    QVERIFY(form_->followLog(log));
    for (int i = 0; i < 60; ++i) {
      WriteFile(log, lines_[i % 12], /*append=*/true);
      poll();
    }
    QCOMPARE(tables_->FrameCount, 61);
    QVERIFY(!ui().input()->isUndoAvailable());
    QTest::keyClick(ui().input(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(ui().input(), "x");
    QCOMPARE(tables_->FrameCount, 61);  // "x" joins the first line's time: still a frame
    for (int i = 0; i < 12; ++i) {
      WriteFile(log, lines_[i], /*append=*/true);
      poll();
    }
    QCOMPARE(tables_->FrameCount, 73);
    ui().input()->undo();
    QVERIFY(!text().startsWith('x'));
    QCOMPARE(ui().input()->bytes(), QByteArrayView(session_->text()));
    QVERIFY(!ui().input()->isUndoAvailable());
  }

  // A decoder that starts its log again: the box keeps what it shows and the new text starts on
  // a line of its own, also after a cut-off line; the status line says what happened.
  void logStartedAnewIsReadFromItsStart_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("saying");
    QTest::newRow("truncated") << "truncate"
                               << "was truncated: read again from its start";
    QTest::newRow("truncated and written past its old size between two looks")
        << "rewrite"
        << "was written anew: read again from its start";
    QTest::newRow("replaced") << "replace"
                              << "was replaced: read again from its start";
    QTest::newRow("gone and back") << "remove"
                                   << "is back: read from its start";
  }
  void logStartedAnewIsReadFromItsStart() {
    QFETCH(QString, how);
    QFETCH(QString, saying);
    const QString log = path("pass.log");
    const QByteArray before = Join(lines_, 0, 4) + "12:38 UTC BRX1 43 CC";
    WriteFile(log, before);
    QVERIFY(form_->followLog(log));
    QCOMPARE(tables_->FrameCount, 4);
    if (how == "truncate") {
      WriteFile(log, lines_[8]);
    } else if (how == "rewrite") {
      WriteFile(log, Join(lines_, 6, 12));
    } else if (how == "replace") {
      WriteFile(log + ".new", lines_[8]);
      QCOMPARE(std::rename(qPrintable(log + ".new"), qPrintable(log)), 0);
    } else {
      QVERIFY(QFile::remove(log));
      poll();
      QVERIFY2(status().contains(log + " is gone: waiting for it to come back"),
               qPrintable(status()));
      poll();
      QCOMPARE(text(), QString::fromUtf8(before));
      WriteFile(log, lines_[8]);
    }
    poll();
    QVERIFY2(status().contains(log + " " + saying), qPrintable(status()));
    const QByteArray after = how == "rewrite" ? Join(lines_, 6, 12) : lines_[8];
    QCOMPARE(text(), QString::fromUtf8(before + "\n" + after));
    QCOMPARE(tables_->FrameCount, 4 + static_cast<int>(after.count('\n')));
    QVERIFY(form_->isFollowing());
    // The news stays a moment; then the status line says what goes on.
    QTRY_COMPARE_WITH_TIMEOUT(status(), "Following " + log, 6000);
  }

  // Appended frames are no edit: the user's channel and zoom stay; a chart that showed every
  // frame grows to show the new ones too. The user's own edit charts channel 4 again.
  void followedLogKeepsTheUsersChannelAndZoom() {
    const QString log = path("pass.log");
    WriteFile(log, Join(lines_, 0, 6));
    QVERIFY(form_->followLog(log));
    ui().option(2)->click();
    QCPAxis* time = ui().chart()->xAxis;
    time->setRange(2.5, 4.5);  // as the wheel zooms
    WriteFile(log, Join(lines_, 6, 8), /*append=*/true);
    poll();
    QCOMPARE(tables_->FrameCount, 8);
    QVERIFY(ui().option(2)->isChecked());
    QCOMPARE(ui().chartFrame()->title(), QString("Battery Voltage [V]"));
    QCOMPARE(ui().chart()->graph(0)->dataCount(), 8);
    QCOMPARE(time->range(), QCPRange(2.5, 4.5));

    emit ui().chart()->mouseDoubleClick(nullptr);  // all frames again
    WriteFile(log, Join(lines_, 8, 10), /*append=*/true);
    poll();
    QCOMPARE(time->range(), QCPRange(0.5, 10.5));
    QCOMPARE(ui().chart()->graph(0)->dataCount(), 10);
    QCOMPARE(ui().chart()->graph(0)->data()->at(9)->value, tables_->FrameTable[10].Value(2));

    form_->stopFollowing();
    QTest::keyClick(ui().input(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(ui().input(), "x");
    QVERIFY(ui().option(4)->isChecked());
  }

  // The window finds what brx1-decode finds in the same bytes, whether they are opened,
  // followed as they arrive, pasted, or edited around: characters that a text box would turn
  // into something else (a no-break space into a blank, U+2028 and U+2029 and its frame marks
  // into line ends) stay what they are.
  void windowFindsWhatTheCommandLineFinds_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray beacon = "BRX1 43 CC 40 80 5A 1 2 3 0 0186A0 7F 00";
    QTest::newRow("no-break space in the payload") << "12:34 UTC BRX1\xc2\xa0"
                                                      "43CC40805A12300186A07F00\r\n" +
                                                          beacon + "\r\n";
    QTest::newRow("no-break space before UTC") << "12:34\xc2\xa0UTC " + beacon + "\n" + beacon;
    QTest::newRow("line separator after a payload") << beacon + "\xe2\x80\xa8X\n" + beacon + "\n";
    QTest::newRow("paragraph separator between beacons")
        << "12:35 UTC\xe2\x80\xa9" + beacon + "\n" + beacon;
    QTest::newRow("frame marks") << "\xef\xb7\x90" + beacon + "\xef\xb7\x91\n" + beacon + "\n";
    QTest::newRow("lone CR line ends and a stray byte")
        << "12:36 UTC\r" + beacon + "\r\xff" + beacon + "\r" + beacon;
  }
  void windowFindsWhatTheCommandLineFinds() {
    QFETCH(QByteArray, bytes);
    const QByteArray expected = DecodeOnCommandLine(bytes, "csv");
    QVERIFY(expected.count('\n') >= 2);
    const QString saved = path("frames.csv");
    auto savedFrames = [&] {
      form_->saveFrames(saved);
      QFile file(saved);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    const QString log = path("pass.log");
    WriteFile(log, bytes);
    QVERIFY(form_->openLog(log));
    QCOMPARE(savedFrames(), expected);

    // The user's edit elsewhere leaves these bytes as they are.
    QTest::keyClick(ui().input(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(ui().input(), "CQ");
    QTest::keyClick(ui().input(), Qt::Key_Backspace);
    QTest::keyClick(ui().input(), Qt::Key_Backspace);
    QCOMPARE(savedFrames(), expected);

    // Followed, the bytes cut anywhere.
    const qsizetype cut = bytes.indexOf('4') + 1;
    WriteFile(log, bytes.first(cut));
    QVERIFY(form_->followLog(log));
    WriteFile(log, bytes.sliced(cut, 3), /*append=*/true);
    poll();
    WriteFile(log, bytes.sliced(cut + 3), /*append=*/true);
    poll();
    QCOMPARE(savedFrames(), expected);
    form_->stopFollowing();

    // Pasted into an empty box, as far as the clipboard can hold the bytes.
    if (QString::fromUtf8(bytes).toUtf8() != bytes) return;
    ui().input()->clear();
    QMimeData pasted;
    pasted.setText(QString::fromUtf8(bytes));
    drop(ui().input()->viewport(), pasted);
    QCOMPARE(savedFrames(), expected);
  }

  // Standard input (here a pipe) is read as it arrives, without waiting for its end.
  void standardInputIsReadAsItArrives() {
    int pipeEnds[2];
    QCOMPARE(::pipe(pipeEnds), 0);
    form_->followStream(pipeEnds[0], "standard input");
    QVERIFY(form_->isFollowing());
    QCOMPARE(status(), QString("Reading standard input"));
    auto send = [&](const QByteArray& bytes) {
      QCOMPARE(::write(pipeEnds[1], bytes.constData(), bytes.size()), bytes.size());
    };
    send(lines_[0]);
    QTRY_COMPARE(tables_->FrameCount, 1);
    QCOMPARE(ui().counter()->text(), QString("#1 / 1"));
    send(lines_[1] + "comm\xc3");
    QTRY_COMPARE(tables_->FrameCount, 2);
    QCOMPARE(ui().counter()->text(), QString("#2 / 2"));  // it stood on the last frame
    send("\xa9nt\n" + lines_[2]);
    QTRY_COMPARE(tables_->FrameCount, 3);
    QVERIFY(text().contains("commént\n"));
    ::close(pipeEnds[1]);
    QTRY_COMPARE(status(), QString("standard input ended"));
    QVERIFY(!form_->isFollowing());
    ::close(pipeEnds[0]);
  }

  // The program itself: standard input is read while the window is up, so a pipe holding more
  // than its buffer drains; help and version need no display.
  void programReadsStandardInputLive() {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(BRX1_DECODER, {"-"});
    QVERIFY(program.waitForStarted());
    program.write(QByteArray(kTwelveFrames).repeated(4000));  // 200 kB; a pipe holds 64 kB
    QTRY_COMPARE_WITH_TIMEOUT(program.bytesToWrite(), qint64{0}, 30000);
    program.closeWriteChannel();
    QTest::qWait(200);
    QCOMPARE(program.state(), QProcess::Running);  // the window stays after its input ended
    program.kill();
    program.waitForFinished();
  }

  void programAnswersWithoutADisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::newRow("version") << QStringList{"--version"} << 0 << "brx1-decoder 1.0\n";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "[FILE | -]";
  }
  void programAnswersWithoutADisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(environment);
    program.start(BRX1_DECODER, arguments);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), exitCode);
    QVERIFY2(QString::fromUtf8(program.readAllStandardOutput()).contains(output),
             qPrintable(output));
  }

  void programRefusesTwoFiles() {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(BRX1_DECODER, {"a.log", "b.log"});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 2);
    QVERIFY(program.readAllStandardError().contains("more than one FILE given"));
  }
};

QTEST_MAIN(LiveWindowTest)
#include "live_window_test.moc"
