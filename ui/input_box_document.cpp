// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The input box's documents: made and filled off the GUI thread for a log being opened, then
// shown in one step.
#include <algorithm>
#include <utility>

#include "ui/input_box.h"
#include "ui/input_box_accessible.h"

namespace brx1::ui {

using Sci = QsciScintillaBase;

// The component's interface for filling a document off the GUI thread (Scintilla's ILoader), which
// its headers do not ship: a document made by SCI_CREATELOADER, with no view, filled by AddData
// on any thread, handed to a view by ConvertToDocument and SCI_SETDOCPOINTER. Declared outside
// an unnamed namespace: there, the compiler takes a class that no code here derives from for one
// whose calls can only reach its pure functions.
class DocumentLoader {
 public:
  virtual int Release() = 0;
  virtual int AddData(const char* data, std::ptrdiff_t length) = 0;
  virtual void* ConvertToDocument() = 0;

 protected:
  ~DocumentLoader() = default;
};

namespace {

DocumentLoader* LoaderOf(void* loader) {
  return static_cast<DocumentLoader*>(loader);
}

// The calls through the interface, which the sanitizer's check of dynamic types cannot follow:
// the object's own type is the component's, whose type information its library keeps hidden.
__attribute__((no_sanitize("vptr"))) int ReleaseLoader(void* loader) {
  return LoaderOf(loader)->Release();
}
__attribute__((no_sanitize("vptr"))) int AddToLoader(void* loader, QByteArrayView bytes) {
  return LoaderOf(loader)->AddData(bytes.data(), bytes.size());
}
__attribute__((no_sanitize("vptr"))) void* DocumentOf(void* loader) {
  return LoaderOf(loader)->ConvertToDocument();
}

}  // namespace

BoxDocument::BoxDocument(BoxDocument&& other) noexcept
    : loader_(std::exchange(other.loader_, nullptr)) {}

BoxDocument& BoxDocument::operator=(BoxDocument&& other) noexcept {
  if (this != &other) {
    if (loader_ != nullptr) ReleaseLoader(loader_);
    loader_ = std::exchange(other.loader_, nullptr);
  }
  return *this;
}

BoxDocument::~BoxDocument() {
  // A document no view holds: released on whichever thread drops it.
  if (loader_ != nullptr) ReleaseLoader(loader_);
}

bool BoxDocument::append(QByteArrayView bytes) {
  return loader_ != nullptr &&
         (bytes.isEmpty() || AddToLoader(loader_, bytes) == Sci::SC_STATUS_OK);
}

BoxDocumentMaker::BoxDocumentMaker() : editor_(std::make_unique<QsciScintillaBase>()) {}

BoxDocumentMaker::~BoxDocumentMaker() = default;

BoxDocument BoxDocumentMaker::make(qsizetype bytes) const {
  // A document without styles, which keeps no undo history while it is filled (the history would
  // copy the whole text once more). Its room is allocated, and its pages touched, here, on the
  // thread that will fill it. Two bytes more than the text: the component closes its gap and ends
  // the text with a NUL when asked for its buffer (InputBox::bytes), and a gap of one byte would
  // make it copy the whole text into a bigger buffer for that.
  void* loader = reinterpret_cast<void*>(editor_->SendScintilla(
      Sci::SCI_CREATELOADER, static_cast<unsigned long>(std::max<qsizetype>(bytes, 0) + 2),
      static_cast<long>(Sci::SC_DOCUMENTOPTION_STYLES_NONE)));
  return BoxDocument(loader);
}

QByteArrayView InputBox::showDocument(BoxDocument document) {
  if (document.isNull()) {
    showWhole();
    return {};
  }
  pending_ = {};
  setLinesCut(false);
  // A screen reader hears the text go and the new one come, as a write of the program's tells it.
  if (tellsScreenReader() && length() > 0)
    accessibleChanges_.push_back(InputBoxAccessible::removal(*this, 0, length()));
  void* shown = DocumentOf(std::exchange(document.loader_, nullptr));
  // The previous document stays until the event loop turns: the session may read its bytes until
  // it is given the new ones.
  void* previous = reinterpret_cast<void*>(SendScintilla(SCI_GETDOCPOINTER));
  SendScintilla(SCI_ADDREFDOCUMENT, 0UL, previous);
  retiredDocuments_.push_back(previous);
  if (retiredDocuments_.size() == 1)
    QMetaObject::invokeMethod(this, &InputBox::releaseRetiredDocuments, Qt::QueuedConnection);
  programWrite([&] {
    SendScintilla(SCI_SETDOCPOINTER, 0UL, shown);
    markedLines_ = {};                               // another document, without the marks
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, shown);  // the editor holds it now
    // The document's own settings, as the box's first document has them (neither looks at the
    // text again: no line ends other than CR and LF are asked for).
    SendScintilla(SCI_SETCODEPAGE, static_cast<long>(SC_CP_UTF8));
    SendScintilla(SCI_SETEOLMODE, static_cast<long>(SC_EOL_LF));
    if (tellsScreenReader() && length() > 0)
      accessibleChanges_.push_back({true, 0, {}, 0, length()});
  });
  SendScintilla(SCI_EMPTYUNDOBUFFER);
  SendScintilla(SCI_GOTOPOS, 0L);
  return bytes();
}

void InputBox::releaseRetiredDocuments() {
  for (void* document : std::exchange(retiredDocuments_, {}))
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);
}

}  // namespace brx1::ui
