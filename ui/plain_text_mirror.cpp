// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/plain_text_mirror.h"

#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace brx1::ui {
namespace {

// What toPlainText makes of the characters a document stores: frame marks and paragraph and line
// separators end lines, a no-break space reads as a blank.
void ToPlain(QString& text) {
  for (QChar& c : text) {
    switch (c.unicode()) {
      case 0xFDD0:  // beginning of a frame
      case 0xFDD1:  // end of a frame
      case QChar::ParagraphSeparator:
      case QChar::LineSeparator:
        c = u'\n';
        break;
      case QChar::Nbsp:
        c = u' ';
        break;
      default:
        break;
    }
  }
}

qsizetype CountNonAscii(QStringView text) {
  qsizetype count = 0;
  for (QChar c : text) count += c.unicode() > 0x7F;
  return count;
}

}  // namespace

PlainTextMirror::PlainTextMirror(QTextDocument* document) : QObject(document), document_(document) {
  readAll();
  connect(document, &QTextDocument::contentsChange, this, &PlainTextMirror::apply);
}

const QByteArray& PlainTextMirror::utf8() {
  if (!utf8Current_) {
    utf8_ = text_.toUtf8();
    utf8Current_ = true;
  }
  return utf8_;
}

void PlainTextMirror::readAll() {
  text_ = document_->toPlainText();
  nonAscii_ = CountNonAscii(text_);
  utf8Current_ = false;
}

void PlainTextMirror::apply(int position, int removed, int added) {
  // A document always ends in a block separator that toPlainText leaves out. An edit's range may
  // reach over it, before the edit and after it alike; the mirror keeps the text without it.
  const qsizetype before = text_.size();
  const qsizetype after = document_->characterCount() - 1;
  const qsizetype from = position;
  const qsizetype removedHere = std::clamp<qsizetype>(before - from, 0, removed);
  const qsizetype addedHere = std::clamp<qsizetype>(after - from, 0, added);
  if (from < 0 || from > before || before - removedHere + addedHere != after) {
    readAll();  // a change the mirror cannot place
    return;
  }
  if (addedHere == after) {  // everything is new, as after a paste into an empty box
    readAll();
    return;
  }
  QString piece;
  if (addedHere > 0) {
    QTextCursor cursor(document_);
    cursor.setPosition(static_cast<int>(from));
    cursor.setPosition(static_cast<int>(from + addedHere), QTextCursor::KeepAnchor);
    piece = cursor.selectedText();
    ToPlain(piece);
  }
  const qsizetype removedNonAscii = CountNonAscii(QStringView(text_).mid(from, removedHere));
  const qsizetype addedNonAscii = CountNonAscii(piece);
  // While the text is ASCII, a character is a byte of UTF-8 at the same place: the edit applies
  // to the UTF-8 as it is. Other text is converted again when it is next asked for.
  if (utf8Current_ && nonAscii_ == 0 && addedNonAscii == 0)
    utf8_.replace(from, removedHere, piece.toLatin1());
  else
    utf8Current_ = false;
  nonAscii_ += addedNonAscii - removedNonAscii;
  text_.replace(from, removedHere, piece);
}

}  // namespace brx1::ui
