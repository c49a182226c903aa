// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The input box: the plain text editor into which users paste a decoder's output, shown as a view
// of the session's bytes (box_text.h says how a byte becomes a character of the box).
//
// The box never hands its text back whole: each of the user's edits (typing, deleting, pasting,
// dropping text, undo) is told as the bytes it replaced and the bytes it put in their place, so
// the bytes the user did not touch stay exactly as they came, and pasted text goes in as the
// clipboard holds it. Text the program writes (a log opened, appended lines) is shown without
// being told as an edit. A log file dropped on the box is opened rather than inserted as its URL.
#pragma once

#include <QByteArray>
#include <QPlainTextEdit>
#include <vector>

namespace brx1::ui {

class InputBox : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit InputBox(QWidget* parent = nullptr);

  // The bytes the box shows, owned by the session; they must outlive the box, and the box must
  // hear of every change to them (showWhole, showAppended, edited).
  void setBytes(const QByteArray* bytes);
  // Shows the whole of the bytes anew (a log was opened): one change, which clears the undo
  // history.
  void showWhole();
  // Shows `appended`, which the bytes now end with. The user's cursor, selection and view stay
  // where they are; a view that showed the end shows the new end. A character cut at the end
  // waits for its rest.
  void showAppended(const QByteArray& appended);
  // Shows whatever still waits (a cut character at the input's end, as U+FFFD).
  void showRest();
  // Whether the text is empty or ends with a line end.
  bool endsWithLineEnd() const;

 signals:
  // The user replaced `removed` bytes at `at` with `inserted`: the bytes must change so.
  void edited(qsizetype at, qsizetype removed, const QByteArray& inserted);
  // A local file was dropped on the box; nothing was inserted.
  void fileDropped(const QString& path);

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void documentChanged(int position, int removed, int added);
  // The byte at which the box's character `position` starts.
  qsizetype byteAt(int position) const;
  // The line starts after a replacement of bytes [from, to) by `inserted`.
  void spliceLineStarts(qsizetype from, qsizetype to, const QByteArray& inserted);

  const QByteArray* bytes_ = nullptr;
  qsizetype shown_ = 0;  // the bytes shown so far: all but a cut character at the end
  // Where each line of the box starts in the bytes: one entry per block.
  std::vector<qsizetype> lineStarts_{0};
  bool programWrites_ = false;  // the change under way is the program's, not the user's
  QByteArray pasted_;           // the exact bytes of the paste under way
  qsizetype pastedUnits_ = 0;   // ... and the characters the box shows of them
  bool pasting_ = false;
};

// The first local file among dropped URLs, or an empty string when there is none.
QString DroppedFile(const QMimeData* data);

}  // namespace brx1::ui
