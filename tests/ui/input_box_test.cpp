// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The input box holds the session's bytes: each of the user's edits is told as the bytes it
// replaces, the bytes the user did not touch stay as they came, the program's appends are no
// edits, and a screen reader reads the same text in characters.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <thread>

#include "ui/input_box.h"
#include "ui/input_box_accessible.h"

using brx1::ui::BoxCharacters;
using brx1::ui::InputBox;
using brx1::ui::LineMark;
using Sci = QsciScintillaBase;

namespace {

using Edit = std::function<void(InputBox&)>;

// Bytes no decoder should print, but a log may hold: a no-break space, U+2028, a lone CR, bytes
// that are no UTF-8, a noncharacter, NUL, a character above U+FFFF.
const QByteArray kOddLog(
    "12:34\xc2\xa0UTC\r\nBRX1 \xe2\x80\xa8 43CC\rX\xff\xef\xb7\x90\n\0\xf0\x9f\x93\xa1 end", 41);

void Select(InputBox& box, long anchor, long caret) {
  box.SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(anchor), caret);
}

// The box as a drop reaches it.
class DroppingBox : public InputBox {
 public:
  void drop(QDropEvent* event) { dropEvent(event); }
};

// A box over "session" bytes that follow its edits, as the window's session does.
struct BoxOverBytes {
  QByteArray bytes;
  DroppingBox box;
  int edits = 0;
  explicit BoxOverBytes(QByteArray start) : bytes(std::move(start)) {
    box.setBytes(&bytes);
    QObject::connect(&box, &InputBox::edited,
                     [this](qsizetype at, qsizetype removed, const QByteArray& inserted) {
                       bytes.replace(at, removed, inserted);
                       ++edits;
                     });
  }
  bool inStep() const { return box.bytes() == QByteArrayView(bytes); }
};

QAccessibleTextInterface* TextOf(InputBox& box) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
  return accessible != nullptr ? accessible->textInterface() : nullptr;
}

}  // namespace

class InputBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void editsChangeTheBytesTheyTouchOnly_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<Edit>>("edits");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("edits_told");
    QByteArray log = kOddLog;
    QTest::newRow("typing at the end keeps every odd byte before it")
        << log << QList<Edit>{[](InputBox& box) {
             box.moveCursor(QTextCursor::End);
             QTest::keyClicks(&box, "!");
           }}
        << log + "!" << 1;
    QTest::newRow("Delete on a CR LF removes both bytes") << log << QList<Edit>{[](InputBox& box) {
      Select(box, 10, 10);
      QTest::keyClick(&box, Qt::Key_Delete);
    }} << QByteArray(log).remove(10, 2) << 1;
    QTest::newRow("Backspace after a character above U+FFFF removes its four bytes")
        << log << QList<Edit>{[](InputBox& box) {
             Select(box, 37, 37);
             QTest::keyClick(&box, Qt::Key_Backspace);
           }}
        << QByteArray(log).remove(33, 4) << 1;
    QTest::newRow("a character typed over a selection is one edit")
        << log << QList<Edit>{[](InputBox& box) {
             Select(box, 5, 10);
             QTest::keyClicks(&box, "Z");
           }}
        << QByteArray(log).replace(5, 5, "Z") << 1;
    // Typing between a lone CR and a LF: the bytes are what the user made, one CR LF.
    QTest::newRow("deleting between a lone CR and a LF")
        << QByteArray("A\rX\nB") << QList<Edit>{[](InputBox& box) {
             Select(box, 2, 3);
             QTest::keyClick(&box, Qt::Key_Delete);
           }}
        << QByteArray("A\r\nB") << 1;
    QTest::newRow("a paste over a selection goes in as the clipboard holds it")
        << QByteArray("one\ntwo\nthree") << QList<Edit>{[](InputBox& box) {
             QApplication::clipboard()->setText(QString::fromUtf8("\xc2\xa0\xe2\x80\xa9x\r\ny"));
             Select(box, 2, 9);
             QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
           }}
        << QByteArray("on\xc2\xa0\xe2\x80\xa9x\r\nyhree") << 1;
    // A desktop clipboard offers its text as UTF-8 bytes: they go in as they are, bytes that are
    // no UTF-8 and NUL too, and one undo takes the paste back.
    const Edit pasteUtf8 = [](InputBox& box) {
      auto* mime = new QMimeData;
      mime->setData(QStringLiteral("text/plain;charset=utf-8"),
                    QByteArray("\xff\xfe\r\nx\0y\xed\xa0\x80\n", 11));
      mime->setText(QStringLiteral("not these"));
      QApplication::clipboard()->setMimeData(mime);
      Select(box, 4, 4);
      QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    };
    QTest::newRow("a clipboard's UTF-8 bytes go in as they are")
        << QByteArray("one\ntwo") << QList<Edit>{pasteUtf8}
        << QByteArray("one\n\xff\xfe\r\nx\0y\xed\xa0\x80\ntwo", 18) << 1;
    QTest::newRow("one undo takes a paste back")
        << QByteArray("one\ntwo") << QList<Edit>{pasteUtf8, [](InputBox& box) { box.undo(); }}
        << QByteArray("one\ntwo") << 2;
    // A text the clipboard holds as UTF-16 goes in a piece at a time: the pieces give the bytes of
    // the whole text converted, with surrogates (paired and lone) around the first piece's end,
    // and one undo takes all of them back.
    // Lines of 64 units, then the surrogates across unit 262 144, where the first piece would end.
    QString big = QString(QString(63, QLatin1Char('x')) + QLatin1Char('\n')).repeated(4095) +
                  QString(61, QLatin1Char('x'));
    for (const char16_t unit : {u'\xe9', u'\xd800', u'\xd83d', u'\xde00', u'\xdc00', u'\n'})
      big.append(QChar(unit));
    big.append(QString(1000, QLatin1Char('y')));
    const Edit pasteBig = [big](InputBox& box) {
      QApplication::clipboard()->setText(big);
      Select(box, 2, 2);
      QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    };
    QTest::newRow("a long UTF-16 text goes in as it converts whole")
        << QByteArray("ab") << QList<Edit>{pasteBig} << "ab" + big.toUtf8() << 1;
    QTest::newRow("one undo takes a long paste back")
        << QByteArray("ab") << QList<Edit>{pasteBig, [](InputBox& box) { box.undo(); }}
        << QByteArray("ab") << 2;
    QTest::newRow("undo and redo put back the very bytes")
        << QByteArray("abc\r\ndef")
        << QList<Edit>{[](InputBox& box) {
                         Select(box, 1, 6);
                         QTest::keyClick(&box, Qt::Key_Delete);
                       },
                       [](InputBox& box) { box.undo(); }, [](InputBox& box) { box.redo(); },
                       [](InputBox& box) { box.undo(); }}
        << QByteArray("abc\r\ndef") << 4;
  }
  void editsChangeTheBytesTheyTouchOnly() {
    QFETCH(QByteArray, bytes);
    QFETCH(QList<Edit>, edits);
    QFETCH(QByteArray, expected);
    QFETCH(int, edits_told);
    BoxOverBytes session(bytes);
    QVERIFY(session.inStep());
    for (const Edit& edit : edits) {
      edit(session.box);
      QVERIFY(session.inStep());
    }
    QCOMPARE(session.bytes, expected);
    QCOMPARE(session.edits, edits_told);
  }

  // The program's appends are shown and not told, also in a read-only box; a character cut
  // between two appends is whole once its rest comes; the user's earlier edit can still be
  // undone, and the caret stays where the user left it.
  void appendsAreNoEditsAndKeepTheUndoHistory() {
    BoxOverBytes session("first\r");
    session.box.moveCursor(QTextCursor::Start);
    QTest::keyClicks(&session.box, ">");
    QCOMPARE(session.edits, 1);
    for (const bool readOnly : {false, true}) {
      session.box.setReadOnly(readOnly);
      for (const QByteArray& piece :
           {QByteArray("\nsecond \xc3"), QByteArray("\xa9\r\n"), QByteArray("\xe2\x80")}) {
        session.bytes += piece;
        session.box.showAppended(piece);
        QVERIFY(session.inStep());
      }
    }
    QCOMPARE(session.edits, 1);
    QCOMPARE(session.box.SendScintilla(Sci::SCI_GETCURRENTPOS), 1L);
    session.box.setReadOnly(false);
    session.box.undo();
    QCOMPARE(session.bytes.left(7), QByteArray("first\r\n"));
    QVERIFY(session.inStep());
    QCOMPARE(session.box.lines(), 5);
  }

  // Text an input method is composing is no edit until it is committed.
  void composedTextIsToldOnceCommitted() {
    BoxOverBytes session("ab");
    session.box.moveCursor(QTextCursor::End);
    QInputMethodEvent composing(QStringLiteral("\xe3\x81\x8b"), {});
    QApplication::sendEvent(&session.box, &composing);
    QCOMPARE(session.edits, 0);
    QInputMethodEvent committed;
    committed.setCommitString(QString::fromUtf8("\xe3\x81\x8b"));
    QApplication::sendEvent(&session.box, &committed);
    QCOMPARE(session.edits, 1);
    QCOMPARE(session.bytes, QByteArray("ab\xe3\x81\x8b"));
    QVERIFY(session.inStep());
  }

  // A dropped log file is opened, not inserted as its address; dropped text goes in as the drag
  // holds it.
  void dropsOpenFilesAndInsertText() {
    BoxOverBytes session("x");
    QSignalSpy dropped(&session.box, &InputBox::fileDropped);
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile("/tmp/pass.log")});
    QDropEvent fileDrop(QPointF(1, 1), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    session.box.drop(&fileDrop);
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(dropped.front().front().toString(), QStringLiteral("/tmp/pass.log"));
    QCOMPARE(session.edits, 0);
    QMimeData text;
    text.setText(QStringLiteral("a\r\nb"));
    QDropEvent textDrop(QPointF(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    session.box.drop(&textDrop);
    QCOMPARE(session.bytes, QByteArray("a\r\nbx"));
    QCOMPARE(session.edits, 1);
    QVERIFY(session.inStep());
  }

  // The box's characters as the editor counts them, whatever the bytes: the screen reader's
  // count, text and offsets agree with each other and with the bytes.
  void aScreenReaderReadsTheBytesAsCharacters_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("odd log") << kOddLog;
    QTest::newRow("cut and overlong sequences") << QByteArray("a\xe2\x80\nb\xc0\xaf\xed\xa0\x80z");
    QTest::newRow("noncharacters and the last code point")
        << QByteArray("\xef\xbf\xbe\xef\xbf\xbf\xf4\x8f\xbf\xbf\xf4\x90\x80\x80");
    QTest::newRow("lines of CR, LF and CR LF") << QByteArray("1\r2\n3\r\n\r\n4");
    QTest::newRow("empty") << QByteArray();
  }
  void aScreenReaderReadsTheBytesAsCharacters() {
    QFETCH(QByteArray, bytes);
    BoxOverBytes session(bytes);
    QAccessibleTextInterface* text = TextOf(session.box);
    QVERIFY(text != nullptr);
    const QString characters = BoxCharacters(bytes);
    QCOMPARE(text->characterCount(), characters.size());
    QCOMPARE(text->text(0, text->characterCount()), characters);
    // Every character boundary maps to a byte and back.
    for (int offset = 0; offset <= characters.size(); ++offset) {
      if (offset < characters.size() && characters[offset].isLowSurrogate()) continue;
      const qsizetype position = brx1::ui::InputBoxAccessible::bytePosition(session.box, offset);
      QCOMPARE(brx1::ui::InputBoxAccessible::characterOffset(session.box, position), offset);
      QCOMPARE(BoxCharacters(QByteArrayView(bytes).first(position)).size(), offset);
    }
    session.box.moveCursor(QTextCursor::End);
    QCOMPARE(text->cursorPosition(), characters.size());
  }

  // Once a screen reader has the box, typing, appends and its own edits keep the characters it
  // reads in step with the bytes (the box tells it of each change as it happens).
  void aScreenReaderFollowsChanges() {
    BoxOverBytes session("\xf0\x9f\x93\xa1\xff\n");  // 2 + 1 + 1 characters
    QAccessibleTextInterface* text = TextOf(session.box);
    QVERIFY(text != nullptr);
    session.box.moveCursor(QTextCursor::End);
    QTest::keyClicks(&session.box, "k");
    QCOMPARE(text->cursorPosition(), 5);
    session.bytes += "\r\nend";
    session.box.showAppended("\r\nend");
    QCOMPARE(text->characterCount(), 10);
    QCOMPARE(text->cursorPosition(), 5);

    QAccessibleEditableTextInterface* editable =
        QAccessible::queryAccessibleInterface(&session.box)->editableTextInterface();
    QVERIFY(editable != nullptr);
    editable->replaceText(2, 3, QStringLiteral("X"));  // the 0xFF byte
    QCOMPARE(session.bytes, QByteArray("\xf0\x9f\x93\xa1X\nk\r\nend"));
    QVERIFY(session.inStep());
    int start = 0, end = 0;
    QCOMPARE(text->textAtOffset(5, QAccessible::LineBoundary, &start, &end), QString("k\r\n"));
    QCOMPARE(start, 4);
    QCOMPARE(text->textAtOffset(8, QAccessible::WordBoundary, &start, &end), QString("end"));
    QCOMPARE(start, 7);
    QCOMPARE(text->textBeforeOffset(8, QAccessible::LineBoundary, &start, &end), QString("k\r\n"));
    text->setSelection(0, 0, 2);
    QCOMPARE(session.box.selectedText(), QString::fromUtf8("\xf0\x9f\x93\xa1"));
  }

  // Qt makes the box's accessible interface whenever its name or focus changes, with no screen
  // reader there: the box must then keep no character count and convert no text, which a
  // screen reader's presence alone costs (a 64 MiB log took 9 s to show instead of 1 s).
  void noScreenReaderNoCharacterCount() {
    BoxOverBytes session(QByteArray(1000, 'x') + "\n");
    session.box.setAccessibleName(QStringLiteral("decoder output"));
    session.box.setFocus();
    QVERIFY(QAccessible::queryAccessibleInterface(&session.box) != nullptr);
    session.bytes += "more\n";
    session.box.showAppended("more\n");
    QTest::keyClicks(&session.box, "k");
    QCOMPARE(session.box.SendScintilla(Sci::SCI_GETLINECHARACTERINDEX), 0L);
    // A reader that asks gets the counts all the same.
    QCOMPARE(TextOf(session.box)->characterCount(), session.bytes.size());
  }

  // A document filled on another thread, as a log loads, shows the very bytes with the box's
  // settings: UTF-8, no styles, an empty undo history that the user's edits then fill.
  void aDocumentFilledOffTheGuiThreadShowsTheBytes() {
    BoxOverBytes session("old text");
    session.box.moveCursor(QTextCursor::End);
    QTest::keyClicks(&session.box, "!");
    QVERIFY(session.box.isUndoAvailable());
    const QByteArray log = kOddLog + "\n" + QByteArray(10000, 'y') + "\r\nlast";
    const brx1::ui::BoxDocumentMaker maker;
    brx1::ui::BoxDocument document;
    std::thread filler([&] {
      document = maker.make(log.size());
      for (qsizetype at = 0; at < log.size(); at += 4096)
        QVERIFY(document.append(
            QByteArrayView(log).sliced(at, std::min<qsizetype>(4096, log.size() - at))));
    });
    filler.join();
    session.bytes = log;
    session.box.showDocument(std::move(document));
    QVERIFY(session.inStep());
    QCOMPARE(session.box.toPlainText(), QString::fromUtf8(log));
    QCOMPARE(session.box.SendScintilla(Sci::SCI_GETLINECOUNT), 6L);
    QVERIFY(session.box.SendScintilla(Sci::SCI_GETDOCUMENTOPTIONS) &
            Sci::SC_DOCUMENTOPTION_STYLES_NONE);
    QCOMPARE(session.box.SendScintilla(Sci::SCI_GETCODEPAGE), static_cast<long>(Sci::SC_CP_UTF8));
    QVERIFY(!session.box.isUndoAvailable());
    session.box.moveCursor(QTextCursor::End);
    QTest::keyClicks(&session.box, "k");
    QCOMPARE(session.bytes, log + "k");
    session.box.undo();
    QCOMPARE(session.bytes, log);
    QVERIFY(!session.box.isUndoAvailable());
    // A document dropped unshown (a cancelled load) is released.
    brx1::ui::BoxDocument dropped = maker.make(10);
    QVERIFY(dropped.append("dropped"));
  }

  // A line longer than the box lays out quickly is shown cut, the box read-only, however it came:
  // the session keeps every byte and plainText gives them all; clearing makes the box editable.
  void longLinesAreShownCut_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("opened") << 0;
    QTest::newRow("pasted") << 1;
    QTest::newRow("appended to the last line") << 2;
    QTest::newRow("pasted onto the end of a line") << 3;
  }
  void longLinesAreShownCut() {
    QFETCH(int, how);
    const QByteArray longLine =
        "BRX1 " + QByteArray(InputBox::kLongLineBytes, '7') + "\xc3\xa9tail";
    const QByteArray log = "12:34 UTC first\r\n" + longLine + "\nlast";
    const QByteArray start = "12:34 UTC first\r\n" + (how == 3 ? longLine.first(10000) : "");
    BoxOverBytes session(how == 0 ? log : start);
    if (how == 1 || how == 3) {
      // Pasted whole, or pasted after the line's first 10 000 bytes, which it makes long.
      QApplication::clipboard()->setText(
          QString::fromUtf8(longLine.sliced(start.size() - 17) + "\nlast"));
      session.box.moveCursor(QTextCursor::End);
      QTest::keyClick(&session.box, Qt::Key_V, Qt::ControlModifier);
    } else if (how == 2) {
      for (const QByteArray& piece : {longLine.first(10000), longLine.sliced(10000) + "\nlast"}) {
        session.bytes += piece;
        session.box.showAppended(piece);
      }
    }
    QCOMPARE(session.bytes, log);
    QVERIFY(session.box.showsLinesCut());
    QVERIFY(session.box.isReadOnly());
    QVERIFY(!session.box.toolTip().isEmpty());
    QCOMPARE(session.box.toPlainText(), QString::fromUtf8(log));
    QVERIFY(session.box.bytes().size() < InputBox::kLongLineBytes + 200);
    QCOMPARE(session.box.SendScintilla(Sci::SCI_GETLINECOUNT), 3L);  // lines keep their numbers
    QTest::keyClicks(&session.box, "k");
    QCOMPARE(session.bytes, log);
    session.box.clear();
    QCOMPARE(session.bytes, QByteArray());
    QVERIFY(!session.box.showsLinesCut());
    QVERIFY(!session.box.isReadOnly());
    QTest::keyClicks(&session.box, "k");
    QCOMPARE(session.bytes, QByteArray("k"));
  }

  // The look follows the widget's palette and font, also when they change.
  void paletteAndFontChangesReachTheText() {
    InputBox box;
    QPalette dark = box.palette();
    dark.setColor(QPalette::Base, QColor(20, 20, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    box.setPalette(dark);
    const auto colour = [&box](unsigned int message) {
      const long bgr = box.SendScintilla(message, static_cast<unsigned long>(Sci::STYLE_DEFAULT));
      return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
    };
    QCOMPARE(colour(Sci::SCI_STYLEGETBACK), QColor(20, 20, 30));
    QCOMPARE(colour(Sci::SCI_STYLEGETFORE), QColor(230, 230, 230));
    QFont font("Liberation Mono");
    font.setPointSizeF(13.5);
    box.setFont(font);
    QCOMPARE(box.SendScintilla(Sci::SCI_STYLEGETSIZEFRACTIONAL,
                               static_cast<unsigned long>(Sci::STYLE_DEFAULT)),
             1350L);
  }

  // The placeholder shows in the empty box only.
  void thePlaceholderShowsInTheEmptyBox() {
    InputBox box;
    box.resize(300, 80);
    const QImage plain = box.grab().toImage();
    box.setPlaceholderText(QStringLiteral("Paste here"));
    QVERIFY(box.grab().toImage() != plain);
    box.setPlainText(QStringLiteral(" "));
    QCOMPARE(box.grab().toImage(), plain);
  }

  // Marks stay on their lines through edits; a rejected line tells its reason.
  void marksFollowTheirLines() {
    BoxOverBytes session("BRX1 43CC\nother\nBRX1 12\n");
    session.box.markLines({{0, LineMark::Kind::Frame, {}},
                           {2, LineMark::Kind::Rejected, QStringLiteral("7 of 24 digits")}});
    QCOMPARE(session.box.markReasonAt(18), QStringLiteral("7 of 24 digits"));
    QCOMPARE(session.box.markReasonAt(2), QString());
    session.box.moveCursor(QTextCursor::Start);
    QTest::keyClicks(&session.box, "new line");
    QTest::keyClick(&session.box, Qt::Key_Return);
    QCOMPARE(session.box.markReasonAt(18 + 9), QStringLiteral("7 of 24 digits"));
    QCOMPARE(session.box.markReasonAt(18), QString());
  }

  // A big log's marks are drawn for the lines in view and around them only; lines scrolled into
  // view get theirs from the source.
  void marksComeAsTheirLinesComeIntoView() {
    QByteArray log;
    for (int n = 0; n < 5000; ++n) log += "BRX1 12\n";
    BoxOverBytes session(log);
    session.box.resize(300, 120);
    session.box.show();
    qsizetype widest = 0;
    session.box.setMarkSource([&widest](qsizetype first, qsizetype last) {
      widest = std::max(widest, last - first);
      std::vector<LineMark> marks;
      for (qsizetype line = first; line < last; ++line)
        marks.push_back({line, LineMark::Kind::Rejected, QStringLiteral("line %1").arg(line)});
      return marks;
    });
    const auto startOf = [&](int line) { return static_cast<qsizetype>(line) * 8; };
    QCOMPARE(session.box.markReasonAt(startOf(1)), QStringLiteral("line 1"));
    QCOMPARE(session.box.markReasonAt(startOf(4000)), QString());
    session.box.verticalScrollBar()->setValue(3995);
    QApplication::processEvents();
    QCOMPARE(session.box.markReasonAt(startOf(4000)), QStringLiteral("line 4000"));
    QVERIFY(widest < 500);
  }

  // Marking again after an edit: the marks that changed, and those on or after an edited line,
  // are drawn anew; the others keep their place and reasons.
  void marksAreRightAfterAnEditAndANewMarking() {
    using Marks = std::vector<LineMark>;
    using Edit = std::function<void(InputBox&)>;
    const auto rejected = [](qsizetype line, const char* reason) {
      return LineMark{line, LineMark::Kind::Rejected, QString::fromLatin1(reason)};
    };
    const Marks first{rejected(0, "r0"), rejected(2, "r2")};
    // "BRX1 1" at 0, "ok" at 7, "BRX1 22" at 10, "ok" at 18.
    const struct {
      const char* name;
      Edit edit;
      Marks marks;
      std::vector<std::pair<qsizetype, const char*>> reasons;  // at a position; "" for none
    } cases[] = {
        {"key at the end",
         [](InputBox& box) {
           box.moveCursor(QTextCursor::End);
           QTest::keyClicks(&box, "BRX1 3");
         },
         {rejected(0, "r0"), rejected(2, "r2"), rejected(4, "r4")},
         {{0, "r0"}, {11, "r2"}, {22, "r4"}, {8, ""}}},
        {"marked line typed over with the same",
         [](InputBox& box) {
           box.SendScintilla(Sci::SCI_SETSEL, 0UL, 6L);
           box.replaceSelectedText(QStringLiteral("BRX1 1"));
         },
         first,
         {{0, "r0"}, {5, "r0"}, {11, "r2"}}},
        {"line inserted above",
         [](InputBox& box) { box.insertAt(QStringLiteral("n\n"), 0, 0); },
         {rejected(1, "r0"), rejected(3, "r2")},
         {{0, ""}, {2, "r0"}, {13, "r2"}}},
        {"reason changed, no edit",
         [](InputBox&) {},
         {rejected(0, "r0"), rejected(2, "new")},
         {{0, "r0"}, {11, "new"}}},
        {"first mark gone, no edit", [](InputBox&) {}, {rejected(2, "r2")}, {{0, ""}, {11, "r2"}}},
        {"all marks gone", [](InputBox&) {}, {}, {{0, ""}, {11, ""}}},
    };
    for (const auto& c : cases) {
      BoxOverBytes session("BRX1 1\nok\nBRX1 22\nok\n");
      session.box.show();
      session.box.markLines(first);
      c.edit(session.box);
      session.box.markLines(c.marks);
      for (const auto& [position, reason] : c.reasons)
        QVERIFY2(session.box.markReasonAt(position) == QString::fromLatin1(reason),
                 qPrintable(QStringLiteral("%1: at %2 \"%3\"")
                                .arg(c.name)
                                .arg(position)
                                .arg(session.box.markReasonAt(position))));
    }
  }
};

QTEST_MAIN(InputBoxTest)
#include "input_box_test.moc"
