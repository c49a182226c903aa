// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The input box: the editor into which users paste a decoder's output, holding exactly the
// session's bytes. Its document is bytes (an editor component in UTF-8 mode), so any bytes the
// session holds are shown as they are: bytes that are no UTF-8 and control characters appear as
// small marked blobs, and a place in the box is a place in the bytes.
//
// The box never hands its text back whole: each of the user's edits (typing, deleting, pasting,
// dropping text, undo, text an input method committed) is told as the bytes it replaced and the
// bytes it put in their place. Text the program writes (a log opened, appended lines) is shown
// without being told as an edit and stays out of the undo history, so the user's earlier edits
// can still be undone while a followed log grows. A log file dropped on the box is opened rather
// than inserted as its URL.
//
// Big logs: the document keeps no styles (one byte per byte of text), lines do not wrap (only
// the lines in view are laid out), and the component's own accessibility, which counts characters
// from the start of the text on every key, is replaced by input_box_accessible.h, which works
// from the caret's line.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QTextCursor>
#include <functional>
#include <memory>
#include <vector>

namespace brx1::ui {

// A line of the box to mark: one that gave a frame, or one that looked like a beacon and was
// rejected, with the reason shown when the mouse rests on it.
struct LineMark {
  enum class Kind { Frame, Rejected };
  qsizetype line = 0;  // counted from 0
  Kind kind = Kind::Frame;
  QString reason;  // for rejected lines
  bool operator==(const LineMark&) const = default;
};

// A text for the box made off the GUI thread, as a log is loaded: filled on the loading thread,
// then shown at once by InputBox::showDocument. The component builds its index of lines as the
// bytes come in, so that showing a big log costs the GUI thread nothing that grows with the log.
class BoxDocument {
 public:
  BoxDocument() = default;
  BoxDocument(BoxDocument&& other) noexcept;
  BoxDocument& operator=(BoxDocument&& other) noexcept;
  ~BoxDocument();
  bool isNull() const { return loader_ == nullptr; }
  // Adds `bytes` at the end; false when memory ran out (the document is then unusable).
  bool append(QByteArrayView bytes);

 private:
  friend class InputBox;
  friend class BoxDocumentMaker;
  explicit BoxDocument(void* loader) : loader_(loader) {}
  void* loader_ = nullptr;  // the component's loader interface, until shown
};

// Makes documents for the input box on any thread: making one touches no view, only memory,
// which then grows on the thread that fills it. Made and destroyed on the GUI thread.
class BoxDocumentMaker {
 public:
  BoxDocumentMaker();
  ~BoxDocumentMaker();
  BoxDocumentMaker(const BoxDocumentMaker&) = delete;
  BoxDocumentMaker& operator=(const BoxDocumentMaker&) = delete;
  // An empty document with room for `bytes` bytes.
  BoxDocument make(qsizetype bytes) const;

 private:
  std::unique_ptr<QsciScintillaBase> editor_;  // hidden; the component makes documents through one
};

class InputBox : public QsciScintilla {
  Q_OBJECT
  // The text as a plain text editor gives it (bytes that are no UTF-8 as U+FFFD); writing it is
  // one edit of the user's.
  Q_PROPERTY(QString plainText READ toPlainText WRITE setPlainText)
 public:
  explicit InputBox(QWidget* parent = nullptr);
  ~InputBox() override;

  // The bytes the box shows, owned by the session; the box must hear of every change to them
  // (showWhole, showAppended, edited).
  void setBytes(const QByteArray* bytes);
  // Shows the whole of the bytes anew (a log was opened); the undo history starts empty.
  void showWhole();
  // Shows `document` (a log opened) as showWhole does, and returns its bytes (bytes()) for the
  // session to read: they stay where they are until bytesAboutToChange. A document with lines
  // longer than kLongLineBytes is shown whole: showWhole then cuts them. A null document shows the
  // session's bytes instead.
  QByteArrayView showDocument(BoxDocument document);
  // Shows `appended`, which the bytes now end with. The user's caret, selection, undo history
  // and view stay as they are; a view that showed the end shows the new end.
  void showAppended(const QByteArray& appended);
  // Whether the text is empty or ends with a line end.
  bool endsWithLineEnd() const;

  // Lines longer than this are shown cut: the component lays out a line whole on every key and
  // paint, seconds for a line of megabytes. The box then shows each such line's first bytes and
  // a note, and is read-only; the session keeps every byte, and plainText gives them all.
  static constexpr qsizetype kLongLineBytes = qsizetype{16} << 10;
  // Whether the box shows some lines cut (and is read-only for that).
  bool showsLinesCut() const { return linesCut_; }

  // The bytes the box holds (the shown ones, when lines are cut); valid until its next change.
  QByteArrayView bytes() const;
  QString toPlainText() const;
  // Replaces the whole text, as one edit of the user's.
  void setPlainText(const QString& text);
  // Moves the caret to the start or the end of the text (other moves are left as they are).
  void moveCursor(QTextCursor::MoveOperation operation);

  // Shown in the empty box.
  void setPlaceholderText(const QString& text);
  QString placeholderText() const { return placeholder_; }
  // The font of the text; the box follows later changes of the widget's font too.
  void setFont(const QFont& font);

  // Pastes the clipboard's text over the selection, its bytes as the clipboard holds them.
  void paste() override;
  // The editor's own changes of the text, each told as one edit.
  void undo() override;
  void redo() override;
  void clear() override;
  void cut() override;
  void removeSelectedText() override;
  void replaceSelectedText(const QString& text) override;
  void insert(const QString& text) override;
  void insertAt(const QString& text, int line, int index) override;
  void append(const QString& text) override;
  void setText(const QString& text) override;

  // The marks of the lines [first, last), in line order.
  using LineMarkSource = std::function<std::vector<LineMark>(qsizetype first, qsizetype last)>;
  // Where the box's marks come from. The box draws those of the lines in view and some around
  // them, and asks again as other lines scroll into view: a log with 200 000 rejected lines costs
  // a screen of marks, not 200 000. Marks move with the text when it is edited, until the next
  // call; setting a source (the same again, after its marks changed) draws them anew.
  void setMarkSource(LineMarkSource source);
  // Marks these lines (a source over a copy of `marks`, in line order).
  void markLines(std::vector<LineMark> marks);
  // The reason of the rejected line mark at byte `position`, if there is one.
  QString markReasonAt(qsizetype position) const;
  // Whether byte `position` lies on a line marked as one that gave a frame.
  bool frameMarkAt(qsizetype position) const;

 signals:
  // The user replaced `removed` bytes at `at` with `inserted`: the bytes must change so.
  void edited(qsizetype at, qsizetype removed, const QByteArray& inserted);
  // A local file was dropped on the box; nothing was inserted.
  void fileDropped(const QString& path);
  // The bytes of the box's document are about to change or go (an edit, a write of the program's,
  // the box going away): a reader of bytes() that keeps them must copy them now.
  void bytesAboutToChange();

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  friend class InputBoxAccessible;
  // One of the document's changes, heard before it is made: `length` bytes `text` to go in at
  // `position`, or `length` bytes to go from there. (The component's own accessibility counts
  // characters from the start of the text on each change heard after it is made: those are not
  // asked for.)
  void documentModified(int position, int type, const char* text, int length);
  // Runs `edit`, changes of the user's, and tells them as one edit.
  template <class Edit>
  void userEdit(Edit edit);
  void selectionUpdated(int updated);
  // Puts `text` in place of the selection: one undo step and one edit.
  void replaceSelection(const QByteArray& text);
  // The same, for text that `addText` adds at the caret (in one or more pieces).
  template <class AddText>
  void replaceSelectionWith(AddText addText);
  // Adds at the caret `bytes`, or `text` in UTF-8.
  void addBytes(QByteArrayView bytes);
  void addUtf16(QStringView text);
  void notePendingChange(qsizetype at, qsizetype removed, qsizetype inserted);
  // Tells the user's changes gathered since the last call as one edit.
  void flushPendingEdit();
  // Runs `write`, the program's own change of the document, outside the undo history and past a
  // read-only mode.
  void programWrite(const std::function<void()>& write);
  void applyLook();
  qsizetype length() const;
  // Shows the bytes with their long lines cut, or whole when none is long; true when cut.
  bool showCut();
  // Whether the document's lines `first` to `last` hold a long one.
  bool holdsLongLine(long first, long last) const;
  void setLinesCut(bool cut);

  const QByteArray* bytes_ = nullptr;
  QString placeholder_;
  bool linesCut_ = false;       // the box shows long lines cut, read-only
  bool programWrites_ = false;  // the change under way is the program's, not the user's
  bool composing_ = false;      // an input method shows text it has not committed yet
  int eventDepth_ = 0;          // events of the box under way: edits are told once they end
  // The user's changes not yet told: the bytes [start, endNow) of the document replaced the
  // bytes [start, endBefore) of the text the session holds.
  struct PendingEdit {
    bool open = false;
    qsizetype start = 0;
    qsizetype endNow = 0;
    qsizetype endBefore = 0;
  } pending_;
  // Draws the marks of the lines in view and around them, unless those drawn cover the view and
  // `always` is false.
  void drawMarks(bool always);
  LineMarkSource markSource_;
  // Documents replaced by showDocument, released once the event loop turns.
  std::vector<void*> retiredDocuments_;
  void releaseRetiredDocuments();
  std::vector<QString> markReasons_;  // a rejected mark's reason by its indicator value - 1
  // The lines whose marks are drawn: [first, second).
  std::pair<qsizetype, qsizetype> markedLines_{0, 0};
  // Whether a screen reader is told of changes: only while one is active, since the changes'
  // texts and character offsets cost a conversion of the text they touch. (Qt makes the box's
  // accessible interface whenever the box's name, focus or visibility changes, screen reader or
  // not, so that it was made tells nothing.)
  bool tellsScreenReader() const;
  // Changes told to a screen reader once they are made.
  struct AccessibleChange {
    bool inserted = false;
    int offset = 0;
    QString text;  // of a removal; an insertion's bytes are read once they are in
    qsizetype position = 0;
    qsizetype length = 0;
  };
  std::vector<AccessibleChange> accessibleChanges_;
  void tellAccessibleChanges();
  bool flushQueued_ = false;
};

// The first local file among dropped URLs, or an empty string when there is none.
QString DroppedFile(const QMimeData* data);

}  // namespace brx1::ui
