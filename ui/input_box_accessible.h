// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// What a screen reader learns of the input box: its text, caret and selection in characters
// (UTF-16 units, as Qt counts them), and the changes of its text as they happen.
//
// The box holds bytes. A character offset is found from the line it falls on: the editor keeps a
// count of characters per line (asked for only once a screen reader is there), so a caret or an
// edit at the end of a long log costs a look-up and a count within its line, not a count of the
// whole text. Each byte that begins no well-formed UTF-8 sequence is one character, U+FFFD, as
// the editor counts it.
#pragma once

#include <QAccessibleWidget>
#include <QByteArrayView>
#include <QString>

#include "ui/input_box.h"

namespace brx1::ui {

// The characters of `bytes` as the box counts them.
QString BoxCharacters(QByteArrayView bytes);

class InputBoxAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
 public:
  explicit InputBoxAccessible(InputBox* box);

  // Puts the box's interface before the editor component's own; once per program.
  static void install();

  // The box's news, sent while a screen reader listens: a change (heard before it was made,
  // told after) and a move of the caret or the selection.
  static InputBox::AccessibleChange removal(const InputBox& box, qsizetype position,
                                            qsizetype length);
  static void tell(InputBox& box, const InputBox::AccessibleChange& change);
  static void caretMoved(InputBox& box);

  // Character offset of byte `position`, and the byte at which character `offset` starts.
  static qsizetype characterOffset(const InputBox& box, qsizetype position);
  static qsizetype bytePosition(const InputBox& box, qsizetype offset);

  void* interface_cast(QAccessible::InterfaceType type) override;
  QAccessible::State state() const override;
  QString text(QAccessible::Text type) const override;

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                           int* endOffset) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                          int* endOffset) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                       int* endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

  void deleteText(int startOffset, int endOffset) override;
  void insertText(int offset, const QString& text) override;
  void replaceText(int startOffset, int endOffset, const QString& text) override;

 private:
  InputBox* box() const;
  // The range [start, end) of the piece of text of kind `type` that holds character `offset`.
  void boundaries(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const;
};

}  // namespace brx1::ui
