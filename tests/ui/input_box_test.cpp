// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The input box as a view of bytes: each of the user's edits is told as the bytes it replaces,
// so that the bytes the user did not touch stay as they came, and the box always shows exactly
// what its bytes hold.
#include <QApplication>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <functional>

#include "ui/box_text.h"
#include "ui/input_box.h"

using brx1::ui::DisplayText;
using brx1::ui::InputBox;

namespace {

using Edit = std::function<void(InputBox&)>;

void SelectRange(InputBox& box, int from, int to) {
  QTextCursor cursor = box.textCursor();
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  box.setTextCursor(cursor);
}

// The box as paste and drop reach it.
class PastingBox : public InputBox {
 public:
  void paste(const QString& text) {
    QMimeData data;
    data.setText(text);
    insertFromMimeData(&data);
  }
};

// What the document holds, with its line ends as LF.
QString Shown(const InputBox& box) {
  return box.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

}  // namespace

class InputBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void editsChangeTheBytesTheyTouchOnly_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<Edit>>("edits");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray log =
        "12:34\xc2\xa0UTC\r\nBRX1 \xe2\x80\xa8 43CC\rX\xff\xef\xb7\x90\n\xf0\x9f\x93\xa1 end";
    QTest::newRow("typing on a later line keeps the odd characters before it")
        << log << QList<Edit>{[](InputBox& box) {
             box.moveCursor(QTextCursor::End);
             QTest::keyClicks(&box, "!");
           }}
        << log + "!";
    QTest::newRow("deleting a CR LF removes both bytes")
        << log << QList<Edit>{[](InputBox& box) {
             SelectRange(box, 9, 10);
             QTest::keyClick(&box, Qt::Key_Delete);
           }}
        << QByteArray(
               "12:34\xc2\xa0UTCBRX1 \xe2\x80\xa8 43CC\rX\xff\xef\xb7\x90\n\xf0\x9f\x93\xa1 end");
    QTest::newRow("a character after a surrogate pair")
        << log << QList<Edit>{[](InputBox& box) {
             SelectRange(box, 28, 28);
             QTest::keyClicks(&box, "+");
           }}
        << QByteArray(
               "12:34\xc2\xa0UTC\r\nBRX1 \xe2\x80\xa8 43CC\rX\xff\xef\xb7\x90\n\xf0\x9f\x93\xa1+ "
               "end");
    // Deleting the X between a lone CR and a LF must not make them one line end of two lines.
    QTest::newRow("a lone CR does not join a LF")
        << QByteArray("A\rX\nB") << QList<Edit>{[](InputBox& box) {
             SelectRange(box, 2, 3);
             QTest::keyClick(&box, Qt::Key_Delete);
           }}
        << QByteArray("A\n\nB");
    QTest::newRow("a paste over a selection goes in as the clipboard holds it")
        << QByteArray("one\ntwo\nthree") << QList<Edit>{[](InputBox& box) {
             SelectRange(box, 2, 9);
             static_cast<PastingBox&>(box).paste(QString::fromUtf8("\xc2\xa0\xe2\x80\xa9x\r\ny"));
           }}
        << QByteArray("on\xc2\xa0\xe2\x80\xa9x\r\nyhree");
    QTest::newRow("undo and redo")
        << QByteArray("abc\r\ndef")
        << QList<Edit>{[](InputBox& box) {
                         SelectRange(box, 1, 5);
                         QTest::keyClick(&box, Qt::Key_Delete);
                       },
                       [](InputBox& box) { box.undo(); }, [](InputBox& box) { box.redo(); },
                       [](InputBox& box) { box.undo(); }}
        << QByteArray("abc\ndef");  // the line end the undo puts back is the box's own
  }
  void editsChangeTheBytesTheyTouchOnly() {
    QFETCH(QByteArray, bytes);
    QFETCH(QList<Edit>, edits);
    QFETCH(QByteArray, expected);
    PastingBox box;
    box.setBytes(&bytes);
    connect(&box, &InputBox::edited, this,
            [&bytes](qsizetype at, qsizetype removed, const QByteArray& inserted) {
              bytes.replace(at, removed, inserted);
            });
    QCOMPARE(Shown(box), DisplayText(bytes));
    for (const Edit& edit : edits) {
      edit(box);
      QCOMPARE(Shown(box), DisplayText(bytes));
    }
    QCOMPARE(bytes, expected);
  }

  // The program's own writes are no edits: appended bytes are shown, a character cut between two
  // appends whole, and a CR LF cut between them as one line end.
  void appendedBytesAreShownAndNotTold() {
    QByteArray bytes = "first\r";
    InputBox box;
    box.setBytes(&bytes);
    int edits = 0;
    connect(&box, &InputBox::edited, this, [&edits] { ++edits; });
    for (const QByteArray& piece :
         {QByteArray("\nsecond \xc3"), QByteArray("\xa9\r\n"), QByteArray("\xe2\x80")}) {
      bytes += piece;
      box.showAppended(piece);
    }
    QCOMPARE(Shown(box), QString::fromUtf8("first\nsecond \xc3\xa9\n"));
    box.showRest();
    QCOMPARE(Shown(box), QString::fromUtf8("first\nsecond \xc3\xa9\n\xef\xbf\xbd\xef\xbf\xbd"));
    QCOMPARE(box.blockCount(), 3);
    QCOMPARE(edits, 0);
  }
};

QTEST_MAIN(InputBoxTest)
#include "input_box_test.moc"
