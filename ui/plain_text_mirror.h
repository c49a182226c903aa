// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The plain text of a text document, in UTF-16 and in UTF-8, kept up to date edit by edit.
//
// Every edit of the input box parses its whole text again, from UTF-8, and reading a document's
// text walks all of its pieces: with 100 000 frames (6 MB) QTextDocument::toPlainText took
// 8.6 ms and the conversion to UTF-8 0.7 ms of the window's 27 ms refresh. The mirror follows the
// document's contentsChange signal and copies only the characters an edit added, into both texts
// while the text is ASCII (as decoder logs are), so after a key is typed the text is at hand for
// the cost of that key. A paste costs what reading and converting the pasted text costs.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QTextDocument;

namespace brx1::ui {

class PlainTextMirror : public QObject {
  Q_OBJECT
 public:
  // Follows `document` from now on; the document must outlive the mirror.
  explicit PlainTextMirror(QTextDocument* document);

  // The document's text as its plain twin, document->toPlainText(), gives it: every line end
  // (block separator, line separator) a "\n", every no-break space a blank.
  const QString& text() const { return text_; }
  // The same in UTF-8, as text().toUtf8() (its plain twin) gives it.
  const QByteArray& utf8();

 private:
  // The characters from `position` on, `removed` of them before the edit and `added` after it.
  void apply(int position, int removed, int added);
  void readAll();

  QTextDocument* document_;
  QString text_;
  qsizetype nonAscii_ = 0;  // UTF-16 units of text_ outside ASCII
  QByteArray utf8_;         // text_ in UTF-8 while utf8Current_
  bool utf8Current_ = false;
};

}  // namespace brx1::ui
