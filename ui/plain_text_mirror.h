// The plain text of a text document, kept up to date edit by edit.
//
// Every edit of the input box parses its whole text again, and reading a document's text walks
// all of its pieces: QTextDocument::toPlainText takes 8.6 ms for the 6 MB of 100 000 frames, a
// third of the window's refresh (27 ms) before this mirror. The mirror follows the document's
// contentsChange signal and copies only the characters an edit added, so after a key is typed the
// text is at hand for the cost of that key; a paste costs what reading the pasted text costs.
#pragma once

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

 private:
  // The characters from `position` on, `removed` of them before the edit and `added` after it.
  void apply(int position, int removed, int added);

  QTextDocument* document_;
  QString text_;
};

}  // namespace brx1::ui
