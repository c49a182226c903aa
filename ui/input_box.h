// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The input box: the plain text editor into which users paste a decoder's output. Beside typing
// and pasting, it takes text the program appends while it arrives (a followed log, standard
// input), and a log file dropped on it, which is opened rather than inserted as its URL.
#pragma once

#include <QPlainTextEdit>

namespace brx1::ui {

class InputBox : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit InputBox(QWidget* parent = nullptr);

  // Appends `text` at the end as one edit, after a line end of its own when `onNewLine` and the
  // text does not end with one. The user's cursor, selection and view stay where they are; a
  // view that showed the end shows the new end.
  void appendArrived(const QString& text, bool onNewLine = false);
  // Whether the text is empty or ends with a line end.
  bool endsWithLineEnd() const;

 signals:
  // A local file was dropped on the box; nothing was inserted.
  void fileDropped(const QString& path);

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
};

// The first local file among dropped URLs, or an empty string when there is none.
QString DroppedFile(const QMimeData* data);

}  // namespace brx1::ui
