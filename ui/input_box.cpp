// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/input_box.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <algorithm>

#include "decode/utf8.h"
#include "ui/box_text.h"

namespace brx1::ui {

QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return {};
}

InputBox::InputBox(QWidget* parent) : QPlainTextEdit(parent) {
  connect(document(), &QTextDocument::contentsChange, this, &InputBox::documentChanged);
}

void InputBox::setBytes(const QByteArray* bytes) {
  bytes_ = bytes;
  showWhole();
}

void InputBox::showWhole() {
  const QByteArrayView all = *bytes_;
  const auto* p = reinterpret_cast<const unsigned char*>(all.data());
  shown_ = all.size() -
           static_cast<qsizetype>(Utf8IncompleteTail(p, static_cast<std::size_t>(all.size())));
  lineStarts_.assign(1, 0);
  AppendLineStarts(all.first(shown_), 0, lineStarts_);
  programWrites_ = true;
  setPlainText(DisplayText(all.first(shown_)));
  programWrites_ = false;
}

void InputBox::showAppended(const QByteArray& appended) {
  Q_UNUSED(appended);  // the bytes end with it; what is shown goes on from shown_
  const QByteArrayView all = *bytes_;
  const auto* p = reinterpret_cast<const unsigned char*>(all.data());
  const qsizetype end = all.size() - static_cast<qsizetype>(Utf8IncompleteTail(
                                         p, static_cast<std::size_t>(all.size())));
  if (end <= shown_) return;
  qsizetype from = shown_;
  // A LF after a CR already shown makes one line end with it: the line after starts later.
  if (from > 0 && all[from - 1] == '\r' && all[from] == '\n') {
    ++from;
    lineStarts_.back() = from;
  }
  AppendLineStarts(all.sliced(from, end - from), from, lineStarts_);
  const QString text = DisplayText(all.sliced(from, end - from));
  shown_ = end;
  if (text.isEmpty()) return;

  QScrollBar* bar = verticalScrollBar();
  const bool viewAtEnd = bar->value() == bar->maximum();
  const int view = bar->value();
  QTextCursor atEnd(document());
  atEnd.movePosition(QTextCursor::End);
  programWrites_ = true;
  atEnd.insertText(text);
  programWrites_ = false;
  bar->setValue(viewAtEnd ? bar->maximum() : view);
}

void InputBox::showRest() {
  if (bytes_ == nullptr || shown_ >= bytes_->size()) return;
  const qsizetype rest = bytes_->size() - shown_;
  shown_ = bytes_->size();  // each byte of a cut character is a U+FFFD of its own
  QTextCursor atEnd(document());
  atEnd.movePosition(QTextCursor::End);
  programWrites_ = true;
  atEnd.insertText(QString(rest, QChar(0xFFFD)));
  programWrites_ = false;
}

bool InputBox::endsWithLineEnd() const {
  const QTextDocument* text = document();
  return text->lastBlock().length() == 1;  // the last line is empty: only its block end
}

qsizetype InputBox::byteAt(int position) const {
  const QTextBlock block = document()->findBlock(position);
  const auto line = static_cast<std::size_t>(std::max(block.blockNumber(), 0));
  if (line >= lineStarts_.size()) return shown_;
  const qsizetype start = lineStarts_[line];
  return start +
         BytesOfUnits(QByteArrayView(*bytes_).first(shown_), start, position - block.position());
}

void InputBox::documentChanged(int position, int removed, int added) {
  if (programWrites_ || bytes_ == nullptr) return;
  // A document always ends in a block separator that holds no byte; an edit's range may reach
  // over it, before the edit and after it alike.
  const int characters = document()->characterCount() - 1;
  added = std::clamp(characters - position, 0, added);
  const QByteArrayView before = QByteArrayView(*bytes_).first(shown_);
  qsizetype from = byteAt(position);
  const qsizetype to = from + BytesOfUnits(before, from, removed);
  QByteArray inserted;
  // The document tells a paste over a selection as one change: the paste's bytes are what it
  // added when it added as many characters as they show.
  if (pasting_ && added == pastedUnits_) {
    pasting_ = false;
    inserted = pasted_;
  } else if (added > 0) {
    QTextCursor piece(document());
    piece.setPosition(position);
    piece.setPosition(position + added, QTextCursor::KeepAnchor);
    inserted = piece.selectedText().replace(QChar::ParagraphSeparator, u'\n').toUtf8();
  }
  // A lone CR before the edit and a LF after it would make one line end of two lines of the box:
  // the CR becomes a LF, which ends its line as it did.
  const char next = !inserted.isEmpty() ? inserted.front() : (to < shown_ ? before[to] : '\0');
  if (from > 0 && before[from - 1] == '\r' && next == '\n') {
    --from;
    inserted.prepend('\n');
  }
  if (inserted.endsWith('\r') && to < shown_ && before[to] == '\n') inserted.back() = '\n';
  spliceLineStarts(from, to, inserted);
  shown_ += inserted.size() - (to - from);
  emit edited(from, to - from, inserted);
}

void InputBox::spliceLineStarts(qsizetype from, qsizetype to, const QByteArray& inserted) {
  // Lines that started inside the replaced bytes go; those the inserted bytes start come; the
  // later ones move by the change of length.
  const auto first = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), from);
  const auto last = std::upper_bound(first, lineStarts_.end(), to);
  std::vector<qsizetype> added;
  AppendLineStarts(inserted, from, added);
  const qsizetype shift = inserted.size() - (to - from);
  for (auto it = last; it != lineStarts_.end(); ++it) *it += shift;
  const auto at = lineStarts_.erase(first, last);
  lineStarts_.insert(at, added.begin(), added.end());
}

bool InputBox::canInsertFromMimeData(const QMimeData* source) const {
  return !DroppedFile(source).isEmpty() || QPlainTextEdit::canInsertFromMimeData(source);
}

void InputBox::insertFromMimeData(const QMimeData* source) {
  const QString file = DroppedFile(source);
  if (!file.isEmpty()) {
    emit fileDropped(file);
    return;
  }
  if (!source->hasText()) return;
  // Pasted or dropped text goes into the bytes as the clipboard holds it; the box shows it as it
  // shows any bytes.
  pasted_ = source->text().toUtf8();
  const QString shown = DisplayText(pasted_);
  pastedUnits_ = shown.size();
  pasting_ = true;
  insertPlainText(shown);
  pasting_ = false;  // also when the paste changed nothing
}

}  // namespace brx1::ui
