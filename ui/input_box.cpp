// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/input_box.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>

namespace brx1::ui {

QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return {};
}

InputBox::InputBox(QWidget* parent) : QPlainTextEdit(parent) {}

bool InputBox::endsWithLineEnd() const {
  const QTextDocument* text = document();
  return text->lastBlock().length() == 1;  // the last line is empty: only its block end
}

void InputBox::appendArrived(const QString& text, bool onNewLine) {
  QScrollBar* bar = verticalScrollBar();
  const bool viewAtEnd = bar->value() == bar->maximum();
  const int view = bar->value();
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(onNewLine && !endsWithLineEnd() ? u'\n' + text : text);
  bar->setValue(viewAtEnd ? bar->maximum() : view);
}

bool InputBox::canInsertFromMimeData(const QMimeData* source) const {
  return !DroppedFile(source).isEmpty() || QPlainTextEdit::canInsertFromMimeData(source);
}

void InputBox::insertFromMimeData(const QMimeData* source) {
  const QString file = DroppedFile(source);
  if (file.isEmpty()) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  emit fileDropped(file);
}

}  // namespace brx1::ui
