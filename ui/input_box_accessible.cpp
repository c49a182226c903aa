// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/input_box_accessible.h"

#include <QTextBoundaryFinder>
#include <algorithm>

#include "decode/utf8.h"
#include "ui/input_box.h"

namespace brx1::ui {

namespace {

using Sci = QsciScintillaBase;

// Accessibility factory: it answers only for objects that are an InputBox and returns nullptr for
// any other object, so Qt goes on asking the factories installed before it.
QAccessibleInterface* BoxInterface(const QString&, QObject* object) {
  auto* box = qobject_cast<InputBox*>(object);
  return box != nullptr ? new InputBoxAccessible(box) : nullptr;
}

// The editor keeps its count of characters per line once asked; nothing counts before.
void KeepCharacterIndex(const InputBox& box) {
  // The UTF-16 line index is asked for only when the editor reports none yet, so repeated calls do
  // not ask for it again once it exists.
  if ((box.SendScintilla(Sci::SCI_GETLINECHARACTERINDEX) & Sci::SC_LINECHARACTERINDEX_UTF16) == 0)
    box.SendScintilla(Sci::SCI_ALLOCATELINECHARACTERINDEX,
                      static_cast<long>(Sci::SC_LINECHARACTERINDEX_UTF16));
}

}  // namespace

// One character per well-formed sequence, as the editor counts them. A byte that starts no
// sequence becomes one U+FFFD, and the scan goes on at the next byte.
QString BoxCharacters(QByteArrayView bytes) {
  QString characters;
  // Each step consumes at least as many bytes as it appends UTF-16 units (1 byte gives 1 unit, 4
  // bytes give 2), so the byte count is always enough room.
  characters.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto n = static_cast<std::size_t>(bytes.size());
  for (std::size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      characters.append(QChar(p[i++]));
      continue;
    }
    // The sequences that encode U+xFFFE or U+xFFFF are treated as broken: for three bytes only EF
    // BF BE/BF, and for four bytes any plane whose second byte ends in F (F0 9F BF BF is U+1FFFF).
    // Their lead byte alone becomes U+FFFD.
    std::size_t length = Utf8SequenceLength(p + i, n - i);
    // The editor takes the noncharacters U+xFFFE and U+xFFFF for bytes that are no text.
    if (length >= 3 && p[i + length - 2] == 0xBF && (p[i + length - 1] & 0xFE) == 0xBE &&
        (length == 3 ? p[i] == 0xEF && p[i + 1] == 0xBF : (p[i + 1] & 0x0F) == 0x0F))
      length = 1;
    // A length of 1 here is either a broken lead byte or a noncharacter cut down above; ASCII
    // never gets this far.
    if (length == 1)
      characters.append(QChar(QChar::ReplacementCharacter));
    else
      characters.append(QString::fromUtf8(
          bytes.sliced(static_cast<qsizetype>(i), static_cast<qsizetype>(length))));
    i += length;
  }
  return characters;
}

// The role is EditableText so that clients treat the box as text they can change.
InputBoxAccessible::InputBoxAccessible(InputBox* box)
    : QAccessibleWidget(box, QAccessible::EditableText) {}

// The static initializer runs the installation at most once, however often install is called.
void InputBoxAccessible::install() {
  // Qt asks the factories installed last first, from the most derived class on: this one
  // answers for the box before the component's own, which counts from the start of the text.
  static const bool installed = [] {
    QAccessible::installFactory(BoxInterface);
    return true;
  }();
  Q_UNUSED(installed);
}

InputBox* InputBoxAccessible::box() const {
  // widget() is the box given to the constructor, so the downcast holds.
  return static_cast<InputBox*>(widget());
}

// The offset is the line's first UTF-16 index plus the code units counted from the line start. For
// example, a line that starts at byte 100 with index 90, followed by "a", "é" and "€" (6 bytes, 3
// units), gives byte 106 offset 93.
qsizetype InputBoxAccessible::characterOffset(const InputBox& box, qsizetype position) {
  // The UTF-16 index must exist before SCI_INDEXPOSITIONFROMLINE below can answer in UTF-16 units.
  KeepCharacterIndex(box);
  const long line = box.SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<long>(position));
  const long lineStart = box.SendScintilla(Sci::SCI_POSITIONFROMLINE, line);
  return box.SendScintilla(Sci::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
                           static_cast<long>(Sci::SC_LINECHARACTERINDEX_UTF16)) +
         box.SendScintilla(Sci::SCI_COUNTCODEUNITS, static_cast<unsigned long>(lineStart),
                           static_cast<long>(position));
}

// Inverse of characterOffset: find the line that holds the offset, then walk the remaining units
// from its first byte. Offset 93 in the example above finds the line at index 90 and walks 3 units
// from byte 100 to byte 106.
qsizetype InputBoxAccessible::bytePosition(const InputBox& box, qsizetype offset) {
  KeepCharacterIndex(box);
  if (offset <= 0) return 0;
  const long line =
      box.SendScintilla(Sci::SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(offset),
                        static_cast<long>(Sci::SC_LINECHARACTERINDEX_UTF16));
  const long lineStart = box.SendScintilla(Sci::SCI_POSITIONFROMLINE, line);
  const long lineOffset =
      box.SendScintilla(Sci::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
                        static_cast<long>(Sci::SC_LINECHARACTERINDEX_UTF16));
  // Past the end the component answers 0: the end it is.
  const long position =
      box.SendScintilla(Sci::SCI_POSITIONRELATIVECODEUNITS, static_cast<unsigned long>(lineStart),
                        static_cast<long>(offset - lineOffset));
  // A zero position for a positive offset can only mean the offset was past the end, so it maps to
  // the text's length.
  return position == 0 && offset > 0 ? box.length() : position;
}

// Taken before the bytes go: afterwards neither the removed text nor its character offset can be
// read.
InputBox::AccessibleChange InputBoxAccessible::removal(const InputBox& box, qsizetype position,
                                                       qsizetype length) {
  return {false, static_cast<int>(characterOffset(box, position)),
          BoxCharacters(box.bytes().sliced(position, length))};
}

// For an insertion only byte range and offset were stored, so the inserted characters are read
// from the box as it is now.
void InputBoxAccessible::tell(InputBox& box, const InputBox::AccessibleChange& change) {
  if (change.inserted) {
    const QByteArrayView all = box.bytes();
    // The text may have shrunk since the change was noted, so the range is clamped to the current
    // size. Position 10 and length 5 in 12 bytes send just 2 bytes.
    const qsizetype from = std::min(change.position, all.size());
    QAccessibleTextInsertEvent event(
        &box, change.offset,
        BoxCharacters(all.sliced(from, std::min(change.length, all.size() - from))));
    QAccessible::updateAccessibility(&event);
  } else {
    // The removed text was captured by removal, because the bytes are gone by now.
    QAccessibleTextRemoveEvent event(&box, change.offset, change.text);
    QAccessible::updateAccessibility(&event);
  }
}

void InputBoxAccessible::caretMoved(InputBox& box) {
  const long caret = box.SendScintilla(Sci::SCI_GETCURRENTPOS);
  const long anchor = box.SendScintilla(Sci::SCI_GETANCHOR);
  const int caretOffset = static_cast<int>(characterOffset(box, caret));
  if (caret != anchor) {
    const int anchorOffset = static_cast<int>(characterOffset(box, anchor));
    // When selecting backwards the anchor follows the caret, so the range is ordered. Anchor 8 and
    // caret 3 give 3..8 with the cursor at 3.
    QAccessibleTextSelectionEvent selection(&box, std::min(caretOffset, anchorOffset),
                                            std::max(caretOffset, anchorOffset));
    selection.setCursorPosition(caretOffset);
    QAccessible::updateAccessibility(&selection);
    return;
  }
  QAccessibleTextCursorEvent event(&box, caretOffset);
  QAccessible::updateAccessibility(&event);
}

void* InputBoxAccessible::interface_cast(QAccessible::InterfaceType type) {
  // The static_casts give the address of each interface base within this object, as multiple
  // inheritance requires.
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  if (type == QAccessible::EditableTextInterface)
    return static_cast<QAccessibleEditableTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State InputBoxAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  // Read-only is read from the box on each call, so a change of mode is reflected without notice.
  state.editable = !box()->isReadOnly();
  state.readOnly = box()->isReadOnly();
  state.multiLine = true;
  state.selectableText = true;
  return state;
}

QString InputBoxAccessible::text(QAccessible::Text type) const {
  // The Value is the whole text, decoded in full on every call.
  if (type == QAccessible::Value) return BoxCharacters(box()->bytes());
  return QAccessibleWidget::text(type);
}

void InputBoxAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  // Only one selection, index 0, is ever reported; any other index yields 0..0.
  if (selectionIndex != 0 || selectionCount() == 0) return;
  *startOffset =
      static_cast<int>(characterOffset(*box(), box()->SendScintilla(Sci::SCI_GETSELECTIONSTART)));
  *endOffset =
      static_cast<int>(characterOffset(*box(), box()->SendScintilla(Sci::SCI_GETSELECTIONEND)));
}

int InputBoxAccessible::selectionCount() const {
  // Multiple or rectangular selections are reported as the single main one.
  return box()->SendScintilla(Sci::SCI_GETSELECTIONEMPTY) != 0 ? 0 : 1;
}

void InputBoxAccessible::addSelection(int startOffset, int endOffset) {
  // With one selection at most, adding a selection replaces it.
  setSelection(0, startOffset, endOffset);
}

void InputBoxAccessible::removeSelection(int selectionIndex) {
  // The selection collapses onto the caret, so the caret stays where it is.
  if (selectionIndex != 0) return;
  const long caret = box()->SendScintilla(Sci::SCI_GETCURRENTPOS);
  box()->SendScintilla(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(caret));
}

void InputBoxAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex != 0) return;
  // The start offset becomes the anchor and the end offset the caret.
  box()->SendScintilla(Sci::SCI_SETSEL,
                       static_cast<unsigned long>(bytePosition(*box(), startOffset)),
                       static_cast<long>(bytePosition(*box(), endOffset)));
}

int InputBoxAccessible::cursorPosition() const {
  return static_cast<int>(characterOffset(*box(), box()->SendScintilla(Sci::SCI_GETCURRENTPOS)));
}

void InputBoxAccessible::setCursorPosition(int position) {
  box()->SendScintilla(Sci::SCI_GOTOPOS, static_cast<long>(bytePosition(*box(), position)));
}

QString InputBoxAccessible::text(int startOffset, int endOffset) const {
  // An empty or reversed range yields an empty string without any lookups.
  if (endOffset <= startOffset) return {};
  const qsizetype from = bytePosition(*box(), startOffset);
  const qsizetype to = bytePosition(*box(), endOffset);
  // The clamp to zero keeps the slice length from going negative.
  return BoxCharacters(box()->bytes().sliced(from, std::max(to - from, qsizetype{0})));
}

void InputBoxAccessible::boundaries(int offset, QAccessible::TextBoundaryType type, int* start,
                                    int* end) const {
  const InputBox& b = *box();
  const int count = characterCount();
  // Out-of-range offsets are clamped, so a client's -1 or a position past the end still gets a
  // valid range.
  offset = std::clamp(offset, 0, count);
  if (type == QAccessible::NoBoundary) {
    *start = 0;
    *end = count;
    return;
  }
  if (type == QAccessible::CharBoundary) {
    *start = offset;
    const qsizetype position = bytePosition(b, offset);
    // A character's end is the byte after it, counted back in units, so a four-byte character
    // spans two offsets.
    const long after = b.SendScintilla(Sci::SCI_POSITIONAFTER, static_cast<long>(position));
    *end = static_cast<int>(characterOffset(b, after));
    return;
  }
  // Lines and paragraphs are the box's lines, line end included; words and sentences are looked
  // for within the line.
  const long line =
      b.SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<long>(bytePosition(b, offset)));
  const long lineStart = b.SendScintilla(Sci::SCI_POSITIONFROMLINE, line);
  const long nextLine = b.SendScintilla(Sci::SCI_POSITIONFROMLINE, line + 1);
  // Past the last line the component returns a negative or earlier position, and the text's end
  // stands in for it.
  const long lineEnd = nextLine < 0 || nextLine < lineStart ? b.length() : nextLine;
  const int lineOffset = static_cast<int>(characterOffset(b, lineStart));
  *start = lineOffset;
  *end = static_cast<int>(characterOffset(b, lineEnd));
  if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) return;
  const QString text = BoxCharacters(b.bytes().sliced(lineStart, lineEnd - lineStart));
  QTextBoundaryFinder finder(
      type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Sentence,
      text);
  // The boundary finder works on the line's own text, so the offset is made relative to the line.
  finder.setPosition(offset - lineOffset);
  if (!finder.isAtBoundary()) finder.toPreviousBoundary();
  // If there is no earlier boundary the finder reports -1, and the clamp keeps the piece start at
  // the line start.
  const auto from = std::max(finder.position(), qsizetype{0});
  const qsizetype to = finder.toNextBoundary();
  *start = lineOffset + static_cast<int>(from);
  *end = lineOffset + static_cast<int>(to < 0 ? text.size() : to);
}

QString InputBoxAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const {
  boundaries(offset, boundaryType, startOffset, endOffset);
  return text(*startOffset, *endOffset);
}

QString InputBoxAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const {
  int start = 0, end = 0;
  boundaries(offset, boundaryType, &start, &end);
  // A piece that starts at offset 0 has nothing before it, and -1 offsets report that.
  if (start <= 0) {
    *startOffset = *endOffset = -1;
    return {};
  }
  // The piece before is the one that holds the character just before this piece's start; before
  // "world" above that is the space at 95..96.
  return textAtOffset(start - 1, boundaryType, startOffset, endOffset);
}

QString InputBoxAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset, int* endOffset) const {
  int start = 0, end = 0;
  boundaries(offset, boundaryType, &start, &end);
  // A piece that ends at the text's end has nothing after it.
  if (end >= characterCount()) {
    *startOffset = *endOffset = -1;
    return {};
  }
  return textAtOffset(end, boundaryType, startOffset, endOffset);
}

int InputBoxAccessible::characterCount() const {
  // The count is the character offset of the end byte, so it costs a count within the last line
  // only.
  return static_cast<int>(characterOffset(*box(), box()->length()));
}

QRect InputBoxAccessible::characterRect(int offset) const {
  const InputBox& b = *box();
  const qsizetype position = bytePosition(b, offset);
  const int x = static_cast<int>(
      b.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, static_cast<long>(position)));
  const int y = static_cast<int>(
      b.SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, static_cast<long>(position)));
  // The width is the distance to the next character's x. At least one pixel is kept, for a line
  // end where the next x is not to the right.
  const long after = b.SendScintilla(Sci::SCI_POSITIONAFTER, static_cast<long>(position));
  const int right = static_cast<int>(b.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, after));
  const int height = static_cast<int>(b.SendScintilla(
      Sci::SCI_TEXTHEIGHT, static_cast<unsigned long>(b.SendScintilla(
                               Sci::SCI_LINEFROMPOSITION, static_cast<long>(position)))));
  // Positions are relative to the viewport, and accessibility clients want screen coordinates.
  const QPoint topLeft = b.viewport()->mapToGlobal(QPoint(x, y));
  return QRect(topLeft, QSize(std::max(right - x, 1), height));
}

int InputBoxAccessible::offsetAtPoint(const QPoint& point) const {
  const InputBox& b = *box();
  const QPoint local = b.viewport()->mapFromGlobal(point);
  const long position =
      b.SendScintilla(Sci::SCI_POSITIONFROMPOINTCLOSE, static_cast<unsigned long>(local.x()),
                      static_cast<long>(local.y()));
  // -1 when the point is not close to any text.
  return position < 0 ? -1 : static_cast<int>(characterOffset(b, position));
}

void InputBoxAccessible::scrollToSubstring(int startIndex, int endIndex) {
  // The end is passed first and the start second, because the component gives its second argument
  // priority.
  box()->SendScintilla(Sci::SCI_SCROLLRANGE,
                       static_cast<unsigned long>(bytePosition(*box(), endIndex)),
                       static_cast<long>(bytePosition(*box(), startIndex)));
}

QString InputBoxAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  // One font and colour for all of the text.
  Q_UNUSED(offset);
  *startOffset = 0;
  *endOffset = characterCount();
  return {};
}

void InputBoxAccessible::deleteText(int startOffset, int endOffset) {
  // Deleting and inserting are replacements of an empty range or with empty text.
  replaceText(startOffset, endOffset, QString());
}

void InputBoxAccessible::insertText(int offset, const QString& text) {
  replaceText(offset, offset, text);
}

void InputBoxAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
  // A screen reader's edit is the user's: it reaches the session like typing does.
  InputBox& b = *box();
  // A read-only box ignores edits from a client.
  if (b.isReadOnly()) return;
  const QByteArray utf8 = text.toUtf8();
  b.SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(bytePosition(b, startOffset)),
                  static_cast<long>(bytePosition(b, endOffset)));
  // The depth counter is raised only around the replacement itself, and is back to its earlier
  // value before flushPendingEdit runs.
  ++b.eventDepth_;
  // The length is passed with the bytes, so the replacement does not stop at a NUL in the text.
  b.SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(utf8.size()), utf8.constData());
  --b.eventDepth_;
  b.flushPendingEdit();
}

}  // namespace brx1::ui
