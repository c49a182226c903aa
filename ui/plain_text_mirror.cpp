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

}  // namespace

PlainTextMirror::PlainTextMirror(QTextDocument* document)
    : QObject(document), document_(document), text_(document->toPlainText()) {
  connect(document, &QTextDocument::contentsChange, this, &PlainTextMirror::apply);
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
    text_ = document_->toPlainText();  // a change the mirror cannot place: read it all
    return;
  }
  if (addedHere == after) {  // everything is new, as after a paste into an empty box
    text_ = document_->toPlainText();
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
  text_.replace(from, removedHere, piece);
}

}  // namespace brx1::ui
