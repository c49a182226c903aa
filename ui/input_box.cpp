// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/input_box.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QToolTip>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "ui/input_box_accessible.h"
#include "ui/long_lines.h"

namespace brx1::ui {

using Sci = QsciScintillaBase;

namespace {

// The clipboard's text as UTF-8 bytes.
constexpr const char* kUtf8TextFormat = "text/plain;charset=utf-8";

// The indicators that mark lines; the component keeps the lower numbers for lexers.
constexpr int kFrameIndicator = 8;
constexpr int kRejectedIndicator = 9;

}  // namespace

QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return {};
}

InputBox::InputBox(QWidget* parent) : QsciScintilla(parent) {
  // A document without styles: one byte of memory per byte of text instead of two.
  void* document = reinterpret_cast<void*>(
      SendScintilla(SCI_CREATEDOCUMENT, 0UL, static_cast<long>(SC_DOCUMENTOPTION_STYLES_NONE)));
  SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
  SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);  // the editor holds it now
  SendScintilla(SCI_SETCODEPAGE, static_cast<long>(SC_CP_UTF8));
  // Pasted and typed line ends go in as they are: the bytes are the clipboard's, and Enter
  // gives a LF as on the rest of the desktop.
  SendScintilla(SCI_SETPASTECONVERTENDINGS, 0L);
  SendScintilla(SCI_SETEOLMODE, static_cast<long>(SC_EOL_LF));
  SendScintilla(SCI_SETMULTIPLESELECTION, 0L);
  for (int margin = 0; margin < 5; ++margin)
    SendScintilla(SCI_SETMARGINWIDTHN, static_cast<unsigned long>(margin), 0L);
  // Long lines do not wrap: to wrap, the component measures every line of the text to know the
  // height of the whole, which made a paste of 200 000 beacon lines take 7.2 s instead of 0.3 s
  // and an appended line 14.5 ms instead of 3.5 ms (same run, shared machine). A horizontal
  // scroll bar shows the rest of a long line.
  SendScintilla(SCI_SETWRAPMODE, static_cast<long>(SC_WRAP_NONE));
  SendScintilla(SCI_SETLAYOUTCACHE, static_cast<long>(SC_CACHE_CARET));
  SendScintilla(SCI_SETHSCROLLBAR, 1L);
  // Only the changes of the text itself are heard, and before they are made: the component's
  // accessibility counts the characters from the start of the text on each change heard after
  // it is made (170 ms a key at the end of 12 MB, 0.04 ms without), and its other notifications
  // (markers, styles, fold levels) cost time on every change with nothing here using them.
  SendScintilla(SCI_SETMODEVENTMASK, static_cast<long>(SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE));
  connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int position, int type, const char* text, int length, int, int, int, int, int,
                 int) { documentModified(position, type, text, length); });
  connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, &InputBox::selectionUpdated);

  // Frame lines: a pale box under the text; rejected beacons: a wavy red underline.
  SendScintilla(SCI_INDICSETSTYLE, static_cast<unsigned long>(kFrameIndicator),
                static_cast<long>(INDIC_STRAIGHTBOX));
  SendScintilla(SCI_INDICSETFORE, static_cast<unsigned long>(kFrameIndicator), QColor(0, 160, 0));
  SendScintilla(SCI_INDICSETALPHA, static_cast<unsigned long>(kFrameIndicator), 40L);
  SendScintilla(SCI_INDICSETUNDER, static_cast<unsigned long>(kFrameIndicator), 1L);
  SendScintilla(SCI_INDICSETSTYLE, static_cast<unsigned long>(kRejectedIndicator),
                static_cast<long>(INDIC_SQUIGGLE));
  SendScintilla(SCI_INDICSETFORE, static_cast<unsigned long>(kRejectedIndicator),
                QColor(200, 0, 0));

  InputBoxAccessible::install();
  applyLook();
}

InputBox::~InputBox() {
  // Whoever reads the document's bytes keeps a copy of its own.
  emit bytesAboutToChange();
  releaseRetiredDocuments();
}

void InputBox::setBytes(const QByteArray* bytes) {
  bytes_ = bytes;
  showWhole();
}

qsizetype InputBox::length() const {
  return SendScintilla(SCI_GETLENGTH);
}

QByteArrayView InputBox::bytes() const {
  const qsizetype size = length();
  if (size == 0) return {};
  // The component's own buffer, gap closed: no copy.
  const auto* data = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
  return QByteArrayView(data, size);
}

QString InputBox::toPlainText() const {
  if (linesCut_ && bytes_ != nullptr) return QString::fromUtf8(*bytes_);
  return QString::fromUtf8(bytes());
}

void InputBox::programWrite(const std::function<void()>& write) {
  const bool readOnly = isReadOnly();
  const bool collecting = SendScintilla(SCI_GETUNDOCOLLECTION) != 0;
  if (readOnly) SendScintilla(SCI_SETREADONLY, 0L);
  SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
  programWrites_ = true;
  write();
  programWrites_ = false;
  tellAccessibleChanges();
  SendScintilla(SCI_SETUNDOCOLLECTION, collecting ? 1L : 0L);
  if (readOnly) SendScintilla(SCI_SETREADONLY, 1L);
}

void InputBox::showWhole() {
  // The session's bytes replaced what the box showed: an edit not yet told is void. Bytes the
  // session reads in the document are its own before the document is cleared.
  pending_ = {};
  emit bytesAboutToChange();
  if (showCut()) return;
  const QByteArrayView all = bytes_ != nullptr ? QByteArrayView(*bytes_) : QByteArrayView();
  programWrite([&] {
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(all.size() + 1));
    if (!all.isEmpty())
      SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(all.size()), all.data());
  });
  SendScintilla(SCI_EMPTYUNDOBUFFER);
  SendScintilla(SCI_GOTOPOS, 0L);
}

void InputBox::showAppended(const QByteArray& appended) {
  if (appended.isEmpty()) return;
  if (!composing_) flushPendingEdit();
  if (linesCut_) {
    // Rare (a decoder that never ends its line): the whole is cut again, a scan of the bytes.
    showWhole();
    return;
  }
  const long lines = SendScintilla(SCI_GETLINECOUNT);
  const long shownLines = SendScintilla(SCI_VISIBLEFROMDOCLINE, lines - 1) + 1;
  const long firstShown = SendScintilla(SCI_GETFIRSTVISIBLELINE);
  const bool viewAtEnd = firstShown + SendScintilla(SCI_LINESONSCREEN) >= shownLines;
  const long caret = SendScintilla(SCI_GETCURRENTPOS);
  const long anchor = SendScintilla(SCI_GETANCHOR);
  programWrite([&] {
    SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(appended.size()), appended.constData());
  });
  // A caret at the end stays before the new text; setting it would scroll to it.
  if (SendScintilla(SCI_GETCURRENTPOS) != caret || SendScintilla(SCI_GETANCHOR) != anchor)
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(anchor), caret);
  // The component keeps the first line in view within its range.
  SendScintilla(SCI_SETFIRSTVISIBLELINE,
                viewAtEnd ? std::numeric_limits<long>::max() / 2 : firstShown);
  if (holdsLongLine(lines - 1, SendScintilla(SCI_GETLINECOUNT) - 1)) showWhole();
}

bool InputBox::holdsLongLine(long first, long last) const {
  // Read from the document's bytes, as showCut reads the session's: a paste of 200 000 lines asked
  // the component for each line's length, 90 million instructions of its message dispatch.
  const long lines = SendScintilla(SCI_GETLINECOUNT);
  first = std::clamp(first, 0L, lines - 1);
  last = std::clamp(last, first, lines - 1);
  const qsizetype from = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(first));
  const qsizetype to =
      last + 1 < lines ? SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(last + 1))
                       : length();
  return HasLongLine(bytes().sliced(from, to - from), kLongLineBytes);
}

void InputBox::setLinesCut(bool cut) {
  if (cut == linesCut_) return;
  linesCut_ = cut;
  SendScintilla(SCI_SETREADONLY, cut ? 1L : 0L);
  setToolTip(cut ? tr("Lines longer than %1 KiB are shown cut, and the box is read-only while "
                      "they are there. The decoder reads every byte; open or paste another text "
                      "to edit again.")
                       .arg(kLongLineBytes >> 10)
                 : QString());
}

bool InputBox::showCut() {
  QByteArray shown;
  if (bytes_ == nullptr || !CutLongLines(*bytes_, kLongLineBytes, &shown)) {
    setLinesCut(false);
    return false;
  }
  setLinesCut(true);
  programWrite([&] {
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(shown.size()), shown.constData());
  });
  SendScintilla(SCI_EMPTYUNDOBUFFER);
  SendScintilla(SCI_GOTOPOS, 0L);
  return true;
}

bool InputBox::endsWithLineEnd() const {
  const QByteArrayView all = bytes();
  return all.isEmpty() || all.back() == '\n' || all.back() == '\r';
}

void InputBox::setPlainText(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  if (linesCut_) {
    // The shown text is not the session's: the whole is replaced, then shown anew.
    emit edited(0, bytes_ != nullptr ? bytes_->size() : length(), utf8);
    showWhole();
    return;
  }
  userEdit([&] {
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(utf8.size()), utf8.constData());
  });
}

void InputBox::moveCursor(QTextCursor::MoveOperation operation) {
  if (operation == QTextCursor::Start)
    SendScintilla(SCI_DOCUMENTSTART);
  else if (operation == QTextCursor::End)
    SendScintilla(SCI_DOCUMENTEND);
}

void InputBox::setPlaceholderText(const QString& text) {
  placeholder_ = text;
  viewport()->update();
}

void InputBox::setFont(const QFont& font) {
  QWidget::setFont(font);  // the change event applies it to the text
}

void InputBox::applyLook() {
  // The document keeps no styles: all text is in the default style, which follows the widget's
  // font and palette (the desktop's, or the window's box colour).
  const QFont& f = font();
  const QPalette& colours = palette();
  SendScintilla(SCI_STYLESETFONT, static_cast<uintptr_t>(STYLE_DEFAULT),
                f.family().toUtf8().constData());
  SendScintilla(SCI_STYLESETSIZEFRACTIONAL, static_cast<unsigned long>(STYLE_DEFAULT),
                static_cast<long>(f.pointSizeF() * static_cast<int>(SC_FONT_SIZE_MULTIPLIER)));
  SendScintilla(SCI_STYLESETBOLD, static_cast<unsigned long>(STYLE_DEFAULT),
                static_cast<long>(f.bold()));
  SendScintilla(SCI_STYLESETITALIC, static_cast<unsigned long>(STYLE_DEFAULT),
                static_cast<long>(f.italic()));
  SendScintilla(SCI_STYLESETFORE, static_cast<unsigned long>(STYLE_DEFAULT),
                colours.color(QPalette::Text));
  SendScintilla(SCI_STYLESETBACK, static_cast<unsigned long>(STYLE_DEFAULT),
                colours.color(QPalette::Base));
  SendScintilla(SCI_STYLECLEARALL);
  SendScintilla(SCI_SETCARETFORE, colours.color(QPalette::Text));
  SendScintilla(SCI_SETSELFORE, 1UL, colours.color(QPalette::HighlightedText));
  SendScintilla(SCI_SETSELBACK, 1UL, colours.color(QPalette::Highlight));
  viewport()->update();
}

void InputBox::changeEvent(QEvent* event) {
  QsciScintilla::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange ||
      event->type() == QEvent::StyleChange)
    applyLook();
}

void InputBox::paintEvent(QPaintEvent* event) {
  QsciScintilla::paintEvent(event);
  if (placeholder_.isEmpty() || length() != 0) return;
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::PlaceholderText));
  const int left = static_cast<int>(SendScintilla(SCI_POINTXFROMPOSITION, 0UL, 0L));
  const int top = static_cast<int>(SendScintilla(SCI_POINTYFROMPOSITION, 0UL, 0L));
  painter.drawText(viewport()->rect().adjusted(left, top, -left, 0),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, placeholder_);
}

bool InputBox::event(QEvent* event) {
  ++eventDepth_;
  const bool result = QsciScintilla::event(event);
  --eventDepth_;
  if (eventDepth_ == 0) flushPendingEdit();
  return result;
}

bool InputBox::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const long position =
        SendScintilla(SCI_POSITIONFROMPOINTCLOSE, static_cast<unsigned long>(help->pos().x()),
                      static_cast<long>(help->pos().y()));
    const QString reason = position < 0 ? QString() : markReasonAt(position);
    if (reason.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), reason, viewport());
    return true;
  }
  ++eventDepth_;
  const bool result = QsciScintilla::viewportEvent(event);
  --eventDepth_;
  if (eventDepth_ == 0) flushPendingEdit();
  return result;
}

void InputBox::inputMethodEvent(QInputMethodEvent* event) {
  // The component shows text being composed inside its document; what it put there is told
  // only once the input method has committed, as the change from before the composition.
  QsciScintilla::inputMethodEvent(event);
  composing_ = !event->preeditString().isEmpty();
}

void InputBox::keyPressEvent(QKeyEvent* event) {
  // The component's own paste makes the line ends of the text its own; this one keeps them.
  if (event->matches(QKeySequence::Paste)) {
    paste();
    event->accept();
    return;
  }
  QsciScintilla::keyPressEvent(event);
}

void InputBox::paste() {
  if (isReadOnly()) return;
  const QMimeData* source = QApplication::clipboard()->mimeData();
  if (source == nullptr) return;
  if (DroppedFile(source).isEmpty() && !source->hasFormat(kUtf8TextFormat)) {
    // Text the clipboard holds as UTF-16 goes in converted a piece at a time.
    const QString text = source->hasText() ? source->text() : QString();
    if (!text.isEmpty()) replaceSelectionWith([&] { addUtf16(text); });
    return;
  }
  bool rectangular = false;
  const QByteArray text = fromMimeData(source, rectangular);
  if (!text.isEmpty()) replaceSelection(text);
}

void InputBox::replaceSelection(const QByteArray& text) {
  replaceSelectionWith([&] { addBytes(text); });
}

template <class AddText>
void InputBox::replaceSelectionWith(AddText addText) {
  ++eventDepth_;
  SendScintilla(SCI_BEGINUNDOACTION);
  SendScintilla(SCI_REPLACESEL, "");
  addText();
  SendScintilla(SCI_ENDUNDOACTION);
  --eventDepth_;
  flushPendingEdit();
  SendScintilla(SCI_SCROLLCARET);
}

void InputBox::addBytes(QByteArrayView bytes) {
  // Added with its length, so that a NUL byte goes in too.
  SendScintilla(SCI_ADDTEXT, static_cast<uintptr_t>(bytes.size()), bytes.data());
}

void InputBox::addUtf16(QStringView text) {
  // Whole, the conversion makes room for the longest UTF-8 the text could give, three bytes per
  // UTF-16 unit: 36 MB for 200 000 beacon lines, fresh pages from the system on every paste (7.8
  // ms of a paste's 50 ms CPU, 4.9 of them page faults). Pieces of 256 Ki units reuse the same
  // memory. A piece does not end between the halves of a pair of surrogates (nor after any high
  // surrogate), so the pieces convert to the very bytes the whole text converts to.
  constexpr qsizetype kPiece = qsizetype{1} << 18;
  // Room for the text made at once (at least a byte per unit): otherwise the component grows its
  // buffer a dozen times in a paste of 12 MB, copying all of it each time (21 million
  // instructions, callgrind).
  SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(length() + text.size() + 1));
  for (qsizetype from = 0; from < text.size();) {
    qsizetype to = std::min(from + kPiece, text.size());
    while (to < text.size() && text[to - 1].isHighSurrogate()) ++to;
    addBytes(text.sliced(from, to - from).toUtf8());
    from = to;
  }
}

bool InputBox::focusNextPrevChild(bool next) {
  // Tab moves on to the next control, as in any form; a tab character still comes in a paste.
  return QWidget::focusNextPrevChild(next);
}

void InputBox::documentModified(int position, int type, const char* text, int length) {
  const bool inserting = (type & SC_MOD_BEFOREINSERT) != 0;
  if (!inserting && (type & SC_MOD_BEFOREDELETE) == 0) return;
  emit bytesAboutToChange();
  Q_UNUSED(text);  // not given for every insertion
  if (tellsScreenReader())
    accessibleChanges_.push_back(
        inserting ? AccessibleChange{true,
                                     static_cast<int>(
                                         InputBoxAccessible::characterOffset(*this, position)),
                                     {},
                                     position,
                                     length}
                  : InputBoxAccessible::removal(*this, position, length));
  if (programWrites_) return;
  notePendingChange(position, inserting ? 0 : length, inserting ? length : 0);
  // A change outside the box's events and edits (a caller's own message to the component) is
  // told once it is made.
  if (eventDepth_ == 0 && !flushQueued_) {
    flushQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          flushQueued_ = false;
          flushPendingEdit();
        },
        Qt::QueuedConnection);
  }
}

void InputBox::tellAccessibleChanges() {
  const std::vector<AccessibleChange> changes = std::exchange(accessibleChanges_, {});
  for (const AccessibleChange& change : changes) InputBoxAccessible::tell(*this, change);
}

void InputBox::selectionUpdated(int updated) {
  tellAccessibleChanges();
  // Lines scrolled into view get their marks.
  if ((updated & (SC_UPDATE_V_SCROLL | SC_UPDATE_CONTENT)) != 0) drawMarks(false);
  if ((updated & SC_UPDATE_SELECTION) != 0 && tellsScreenReader())
    InputBoxAccessible::caretMoved(*this);
}

template <class Edit>
void InputBox::userEdit(Edit edit) {
  ++eventDepth_;
  edit();
  --eventDepth_;
  flushPendingEdit();
}

void InputBox::undo() {
  userEdit([this] { QsciScintilla::undo(); });
}
void InputBox::redo() {
  userEdit([this] { QsciScintilla::redo(); });
}
void InputBox::clear() {
  if (linesCut_) {
    setPlainText({});
    return;
  }
  userEdit([this] { QsciScintilla::clear(); });
}
void InputBox::cut() {
  userEdit([this] { QsciScintilla::cut(); });
}
void InputBox::removeSelectedText() {
  userEdit([this] { QsciScintilla::removeSelectedText(); });
}
void InputBox::replaceSelectedText(const QString& text) {
  userEdit([&] { QsciScintilla::replaceSelectedText(text); });
}
void InputBox::insert(const QString& text) {
  userEdit([&] { QsciScintilla::insert(text); });
}
void InputBox::insertAt(const QString& text, int line, int index) {
  userEdit([&] { QsciScintilla::insertAt(text, line, index); });
}
void InputBox::append(const QString& text) {
  userEdit([&] { QsciScintilla::append(text); });
}
void InputBox::setText(const QString& text) {
  userEdit([&] { QsciScintilla::setText(text); });
}

bool InputBox::tellsScreenReader() const {
  return QAccessible::isActive();
}

void InputBox::notePendingChange(qsizetype at, qsizetype removed, qsizetype inserted) {
  PendingEdit& p = pending_;
  if (!p.open) p = {true, at, at, at};
  // The span grows to take in the bytes the change touches; in front of it the document and the
  // session's bytes agree, and behind it they differ by the span's change of length.
  p.start = std::min(p.start, at);
  if (at + removed > p.endNow) {
    p.endBefore += at + removed - p.endNow;
    p.endNow = at + removed;
  }
  p.endNow += inserted - removed;
}

void InputBox::flushPendingEdit() {
  tellAccessibleChanges();
  if (!pending_.open || composing_) return;
  const PendingEdit p = pending_;
  pending_ = {};
  if (p.endBefore == p.start && p.endNow == p.start) return;
  const QByteArray inserted = bytes().sliced(p.start, p.endNow - p.start).toByteArray();
  emit edited(p.start, p.endBefore - p.start, inserted);
  // An edit that made a long line (a paste of one) shows it cut from now on.
  if (bytes_ != nullptr &&
      holdsLongLine(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(p.start)),
                    SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(p.endNow))))
    showWhole();
}

bool InputBox::canInsertFromMimeData(const QMimeData* source) const {
  return !DroppedFile(source).isEmpty() || QsciScintilla::canInsertFromMimeData(source);
}

QByteArray InputBox::fromMimeData(const QMimeData* source, bool& rectangular) const {
  rectangular = false;
  // A log file copied in a file manager and pasted is opened, as a dropped one is.
  const QString file = DroppedFile(source);
  if (!file.isEmpty()) {
    emit const_cast<InputBox*>(this)->fileDropped(file);
    return {};
  }
  // Pasted text goes into the bytes as the clipboard holds it. A clipboard that offers its text
  // as UTF-8 (as the desktop's clipboards do) gives the bytes as they are; the text Qt makes of
  // them would be converted to UTF-16 and back, two passes over the whole paste.
  if (source->hasFormat(kUtf8TextFormat)) return source->data(kUtf8TextFormat);
  return source->hasText() ? source->text().toUtf8() : QByteArray();
}

void InputBox::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else
    QsciScintilla::dragEnterEvent(event);
}

void InputBox::dragMoveEvent(QDragMoveEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else
    QsciScintilla::dragMoveEvent(event);
}

void InputBox::dropEvent(QDropEvent* event) {
  const QString file = DroppedFile(event->mimeData());
  if (!file.isEmpty()) {
    event->acceptProposedAction();
    emit fileDropped(file);
    return;
  }
  // Text moved within the box is the component's to move; text from elsewhere goes in where it
  // was dropped, as the drag holds it.
  if (event->source() == this || event->source() == viewport() || isReadOnly()) {
    QsciScintilla::dropEvent(event);
    return;
  }
  bool rectangular = false;
  const QByteArray text = fromMimeData(event->mimeData(), rectangular);
  if (text.isEmpty()) return;
  const QPoint at = event->position().toPoint();
  const long position = SendScintilla(SCI_POSITIONFROMPOINT, static_cast<unsigned long>(at.x()),
                                      static_cast<long>(at.y()));
  SendScintilla(SCI_GOTOPOS, position);
  replaceSelection(text);
  event->acceptProposedAction();
}

void InputBox::setMarkSource(LineMarkSource source) {
  markSource_ = std::move(source);
  drawMarks(true);
}

void InputBox::markLines(std::vector<LineMark> marks) {
  setMarkSource([marks = std::move(marks)](qsizetype first, qsizetype last) {
    const auto from =
        std::lower_bound(marks.begin(), marks.end(), first,
                         [](const LineMark& mark, qsizetype line) { return mark.line < line; });
    const auto to =
        std::lower_bound(from, marks.end(), last,
                         [](const LineMark& mark, qsizetype line) { return mark.line < line; });
    return std::vector<LineMark>(from, to);
  });
}

void InputBox::drawMarks(bool always) {
  // Lines beyond the view are marked too, so that a short scroll (or a box not shown yet, whose
  // view is a line) finds its marks in place.
  constexpr long kMarginLines = 100;
  const long lines = SendScintilla(SCI_GETLINECOUNT);
  const long shown = SendScintilla(SCI_GETFIRSTVISIBLELINE);
  const long onScreen = SendScintilla(SCI_LINESONSCREEN);
  if (!always && shown >= markedLines_.first && shown + onScreen <= markedLines_.second) return;
  const long size = static_cast<long>(length());
  // The drawn marks are few (a view's), however many lines the source marks.
  for (const int indicator : {kFrameIndicator, kRejectedIndicator}) {
    SendScintilla(SCI_SETINDICATORCURRENT, static_cast<long>(indicator));
    SendScintilla(SCI_INDICATORCLEARRANGE, 0UL, size);
  }
  markReasons_.clear();
  markedLines_ = {std::max(0L, shown - kMarginLines),
                  std::min(lines, shown + onScreen + kMarginLines)};
  if (!markSource_) return;
  for (const LineMark& mark : markSource_(markedLines_.first, markedLines_.second)) {
    long value = 1;
    if (mark.kind == LineMark::Kind::Rejected) {
      // The reason travels with the mark as its value, so it follows the line through edits.
      markReasons_.push_back(mark.reason);
      value = static_cast<long>(markReasons_.size());
    }
    if (mark.line < 0 || mark.line >= lines) continue;
    const long from = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(mark.line));
    const long to = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(mark.line));
    if (to <= from) continue;
    SendScintilla(SCI_SETINDICATORCURRENT,
                  static_cast<long>(mark.kind == LineMark::Kind::Frame ? kFrameIndicator
                                                                       : kRejectedIndicator));
    SendScintilla(SCI_SETINDICATORVALUE, value);
    SendScintilla(SCI_INDICATORFILLRANGE, static_cast<unsigned long>(from), to - from);
  }
}

bool InputBox::frameMarkAt(qsizetype position) const {
  return SendScintilla(SCI_INDICATORVALUEAT, static_cast<unsigned long>(kFrameIndicator),
                       static_cast<long>(position)) > 0;
}

QString InputBox::markReasonAt(qsizetype position) const {
  const long value =
      SendScintilla(SCI_INDICATORVALUEAT, static_cast<unsigned long>(kRejectedIndicator),
                    static_cast<long>(position));
  if (value <= 0 || static_cast<std::size_t>(value) > markReasons_.size()) return {};
  return markReasons_[static_cast<std::size_t>(value - 1)];
}

}  // namespace brx1::ui
