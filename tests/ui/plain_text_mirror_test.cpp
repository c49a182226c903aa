// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The mirror of the input box's text against its plain twin, toPlainText(), after every edit: the
// edits a user makes, the ones the program makes, and random ones over characters the document
// stores in its own way (line ends, separators, no-break spaces, surrogates).
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTest>
#include <functional>

#include "ui/plain_text_mirror.h"

using brx1::ui::PlainTextMirror;

namespace {

using Edit = std::function<void(QPlainTextEdit&)>;

// Edits through a cursor of the document's own rather than the box's, so this stands for a change
// made by the program: the box's visible cursor and selection stay where they were. The position
// must lie between 0 and characterCount() - 1.
void InsertAt(QPlainTextEdit& box, int position, const QString& text) {
  QTextCursor cursor(box.document());
  cursor.setPosition(position);
  cursor.insertText(text);
}

// Puts the anchor at from and the cursor at to on the box itself, so the key clicks,
// removeSelectedText and insertPlainText that follow act on this range, as a user's selection
// would.
void Select(QPlainTextEdit& box, int from, int to) {
  QTextCursor cursor(box.document());
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  box.setTextCursor(cursor);
}

}  // namespace

// Lets QTest::addColumn and QFETCH carry a list of edits as one column of test data.
Q_DECLARE_METATYPE(QList<Edit>)

class PlainTextMirrorTest : public QObject {
  Q_OBJECT

 private slots:
  void followsEveryEdit_data() {
    QTest::addColumn<QList<Edit>>("edits");
    // Mixes CRLF and LF line ends, so each row that uses it puts both kinds in front of the
    // mirror.
    const QString log =
        "12:34 UTC BRX1 43 CC 40 80 5A 1230 0186A0 7F 00\r\n"
        "HI HI\r\n"
        "BRX1 43CC40805A12300186A07F00\n";
    QTest::newRow("paste into the empty box, then typing at the end")
        << QList<Edit>{[=](QPlainTextEdit& box) { box.setPlainText(log); },
                       [](QPlainTextEdit& box) {
                         box.moveCursor(QTextCursor::End);
                         QTest::keyClicks(&box, "K1");
                         QTest::keyClick(&box, Qt::Key_Return);
                         QTest::keyClick(&box, Qt::Key_Backspace);
                       }};
    QTest::newRow("lines deleted from the middle, then undone and redone") << QList<Edit>{
        [=](QPlainTextEdit& box) { box.setPlainText(log + log); },
        [](QPlainTextEdit& box) {
          // The first line is 47 characters before its CRLF, so the range 10..70 crosses at least
          // one line end and the deletion joins two lines.
          Select(box, 10, 70);
          QTest::keyClick(&box, Qt::Key_Delete);
        },
        [](QPlainTextEdit& box) { box.undo(); }, [](QPlainTextEdit& box) { box.redo(); }};
    QTest::newRow("select all and paste over it, paste at the start")
        << QList<Edit>{[=](QPlainTextEdit& box) { box.setPlainText(log); },
                       [=](QPlainTextEdit& box) {
                         // Two newlines in the pasted text make new lines. The second paste goes
                         // in at the start with nothing selected, so it only inserts.
                         QApplication::clipboard()->setText("x\ny\n");
                         box.selectAll();
                         box.paste();
                         box.moveCursor(QTextCursor::Start);
                         box.paste();
                       }};
    QTest::newRow("the box cleared, then appended to")
        << QList<Edit>{[=](QPlainTextEdit& box) { box.setPlainText(log); },
                       [](QPlainTextEdit& box) { box.clear(); },
                       [=](QPlainTextEdit& box) { box.appendPlainText(log); },
                       [=](QPlainTextEdit& box) { box.appendPlainText("tail"); }};
    // The limit is set before any text arrives, so each append makes the document drop lines from
    // its start, and the mirror has to lose them as well.
    QTest::newRow("a bounded box drops its first lines as lines arrive")
        << QList<Edit>{[=](QPlainTextEdit& box) { box.setMaximumBlockCount(3); },
                       [=](QPlainTextEdit& box) { box.appendPlainText(log + log); },
                       [=](QPlainTextEdit& box) { box.appendPlainText("last"); }};
    QTest::newRow("separators, no-break spaces and frame marks in pasted text")
        << QList<Edit>{[](QPlainTextEdit& box) {
                         // The lone CRs and the separators, no-break space and frame marks are all
                         // characters that toPlainText rewrites or drops.
                         box.setPlainText(QString("a\u2028b\u2029c\u00a0d\ufdd0e\ufdd1f\r\rg"));
                       },
                       [](QPlainTextEdit& box) { InsertAt(box, 3, QString("\u00a0\u2028")); }};
    QTest::newRow("a character format over lines changes no text")
        << QList<Edit>{[=](QPlainTextEdit& box) { box.setPlainText(log); },
                       [](QPlainTextEdit& box) {
                         QTextCursor cursor(box.document());
                         cursor.setPosition(5);
                         cursor.setPosition(60, QTextCursor::KeepAnchor);
                         QTextCharFormat bold;
                         bold.setFontWeight(QFont::Bold);
                         // Bolding 5..60 touches characters on several lines but leaves their text
                         // as it was, so the mirror must come out unchanged. The insertion at 0
                         // then checks that it still follows edits.
                         cursor.mergeCharFormat(bold);
                       },
                       [](QPlainTextEdit& box) { InsertAt(box, 0, "z"); }};
  }

  void followsEveryEdit() {
    QFETCH(QList<Edit>, edits);
    QPlainTextEdit box;
    // The mirror is built on the document before any edit, so it has to follow every change from
    // the empty box on.
    PlainTextMirror mirror(box.document());
    // Shown, so that the key clicks reach a visible widget.
    box.show();
    int step = 0;
    for (const Edit& edit : edits) {
      edit(box);
      // Checked after each edit. The step number in the message tells which edit of the row went
      // wrong.
      QVERIFY2(mirror.text() == box.toPlainText(), qPrintable(QString("step %1").arg(step)));
      QVERIFY2(mirror.utf8() == box.toPlainText().toUtf8(),
               qPrintable(QString("step %1").arg(step)));
      ++step;
    }
  }

  // Random edits anywhere, surrogate pairs split or not, over the characters that toPlainText
  // rewrites; in text that is mostly ASCII, as logs are, and in text that is mostly not.
  void followsRandomEdits_data() {
    QTest::addColumn<int>("otherPerCent");
    QTest::newRow("a rare character outside ASCII") << 2;
    QTest::newRow("every other character outside ASCII") << 50;
  }
  void followsRandomEdits() {
    QFETCH(int, otherPerCent);
    const QString ascii = "ab 7\n\r";
    const QString other =
        QString("\u2028\u2029\u00a0\ufdd0\ufdd1\u00e9\U0001F600") + QChar(0xD800) + QChar(0xDC00);
    // A fixed seed, so each run makes the same edits and a failing step can be repeated.
    QRandomGenerator random(7);
    auto randomText = [&] {
      QString text;
      for (int n = random.bounded(12); n > 0; --n) {
        const QString& from = random.bounded(100) < otherPerCent ? other : ascii;
        text += from.at(random.bounded(static_cast<int>(from.size())));
      }
      return text;
    };
    QPlainTextEdit box;
    PlainTextMirror mirror(box.document());
    for (int step = 0; step < 2000; ++step) {
      // characterCount() counts the final paragraph separator, so length is the editable text.
      // from is then drawn from 0..length and to from from..length.
      const int length = box.document()->characterCount() - 1;
      const int from = random.bounded(length + 1);
      const int to = from + random.bounded(length - from + 1);
      // Five equal cases. The default one resets the box only 1 time in 20, so most steps pile
      // edits onto a text that keeps growing.
      switch (random.bounded(5)) {
        case 0:
          InsertAt(box, from, randomText());
          break;
        case 1:
          Select(box, from, to);
          box.textCursor().removeSelectedText();
          break;
        case 2:
          Select(box, from, to);
          box.insertPlainText(randomText());
          break;
        case 3:
          // May find nothing to undo; the mirror must also hold when the call does nothing.
          box.undo();
          break;
        default:
          if (random.bounded(20) == 0) box.setPlainText(randomText());
          break;
      }
      QVERIFY2(mirror.text() == box.toPlainText(), qPrintable(QString("step %1").arg(step)));
      // Asked for now and then, so that edits also meet a UTF-8 text that is not up to date.
      if (random.bounded(3) == 0)
        QVERIFY2(mirror.utf8() == box.toPlainText().toUtf8(),
                 qPrintable(QString("step %1").arg(step)));
    }
  }
};

// QTEST_MAIN supplies main(); the widgets in these tests need an application object to run.
QTEST_MAIN(PlainTextMirrorTest)
#include "plain_text_mirror_test.moc"
