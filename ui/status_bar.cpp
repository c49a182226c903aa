// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/status_bar.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/frame_selector.h"
#include "ui/look.h"

namespace brx1::ui {
namespace {

// Places in twips, relative to the bar, which starts 120 twips into the client area.
struct Place {
  int left, top, width, height;
};
constexpr Place kScreenshotButtonPlace{0, 0, 495, 255};
// The status line takes the room up to the frame counter, which is as wide as its text, right
// aligned against the selector: a long path needs the room more than "#3 / 12" does.
constexpr Place kStatusLinePlace{600, 0, 6390, 255};
constexpr Place kFrameCounterPlace{6480, 0, 615, 285};
constexpr int kStatusGap = 120;  // between the status line and the counter
constexpr Place kFrameSelectorPlace{7200, 0, 1095, 375};

QRect Rect(const QWidget& widget, const Place& p) {
  return TwipsRect(widget, p.left, p.top, p.width, p.height);
}

// A place kept at the same distance from the bar's right end as at the designed width: the
// counter and the selector stay at the right as the window widens, and the status line between
// them and "S" takes the room.
QRect RightAnchoredRect(const QWidget& bar, const Place& p) {
  const int designedWidth = Rect(bar, kFrameSelectorPlace).right() + 1;
  return Rect(bar, p).translated(std::max(bar.width() - designedWidth, 0), 0);
}

// `text` as it fits in `width` pixels: when it is too long, the path it names (if it names one) is
// shortened in its middle ("/home/…/brx1_13122026.png converted and saved"); otherwise the text
// itself.
QString ElidedStatus(const QFontMetrics& metrics, int width, const QString& text,
                     const QString& path) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  const qsizetype at = path.isEmpty() ? -1 : text.indexOf(path);
  if (at < 0) return metrics.elidedText(text, Qt::ElideMiddle, width);
  const QString before = text.left(at);
  const QString after = text.mid(at + path.size());
  const int room = width - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after);
  return before + metrics.elidedText(path, Qt::ElideMiddle, std::max(room, 0)) + after;
}

}  // namespace

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("bottomBar"));
  const QFont small = SansFont(8.25);
  screenshotButton_ = new QPushButton(tr("S"), this);
  screenshotButton_->setObjectName(QStringLiteral("Command1"));
  screenshotButton_->setFont(small);
  screenshotButton_->setAccessibleName(tr("Save screenshot"));
  screenshotButton_->setToolTip(
      tr("Save a screenshot of the window (BMP and PNG) in the image folder"));
  connect(screenshotButton_, &QPushButton::clicked, this, &StatusBar::screenshotRequested);

  statusLine_ = new QLabel(this);
  statusLine_->setObjectName(QStringLiteral("Label1"));
  statusLine_->setFont(small);
  SetColour(statusLine_, QPalette::WindowText, kStatusTextColour);
  // Only offers carry a link (see addLink); a path in plain text may hold "<".
  statusLine_->setTextFormat(Qt::PlainText);
  statusLine_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(statusLine_, &QLabel::linkActivated, this, &StatusBar::linkActivated);
  statusLine_->installEventFilter(this);  // Enter takes the offer

  counter_ = new QLineEdit(this);
  counter_->setObjectName(QStringLiteral("Text2"));
  counter_->setFont(small);
  counter_->setFrame(false);
  counter_->setReadOnly(true);
  counter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);  // next to the selector
  counter_->setFocusPolicy(Qt::ClickFocus);  // the selector beside it is the tab stop
  counter_->setAccessibleName(tr("Frame counter"));
  counter_->installEventFilter(this);  // its tool tip: the frame's full time
  followDesktopColours();

  selector_ = new FrameSelector(this);
  selector_->setObjectName(QStringLiteral("HScroll1"));
  selector_->setRange(1, 1);
  selector_->setValue(1);
  selector_->setSingleStep(1);
  selector_->setPageStep(1);
  selector_->setEnabled(false);
  selector_->setAccessibleName(tr("Frame"));
  selector_->setToolTip(tr("Frame on show: drag, click the arrows or use the arrow keys"));
  connect(selector_, &QScrollBar::valueChanged, this, &StatusBar::frameSelected);

  const QRect last = Rect(*this, kFrameSelectorPlace);
  resize(last.right() + 1, last.bottom() + 1);
  layOut();
}

void StatusBar::layOut() {
  screenshotButton_->setGeometry(Rect(*this, kScreenshotButtonPlace));
  selector_->setGeometry(RightAnchoredRect(*this, kFrameSelectorPlace));
  layOutStatusAndCounter();
}

void StatusBar::followDesktopColours() {
  // The counter looks like part of the bar: the desktop's button face and text colours.
  SetColour(counter_, QPalette::Base, palette().color(QPalette::Button));
  SetColour(counter_, QPalette::Text, palette().color(QPalette::WindowText));
}

void StatusBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (selector_ != nullptr) layOut();
}

void StatusBar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (selector_ == nullptr) return;  // still being built
  if (event->type() == QEvent::PaletteChange) followDesktopColours();
  // A larger desktop font grows the bar's controls with their text (see FontScale()).
  if (event->type() == QEvent::FontChange) layOut();
}

void StatusBar::writeCounter(int frameCount) {
  counter_->setText(QStringLiteral("#%1 / %2").arg(selector_->value()).arg(frameCount));
  layOutStatusAndCounter();
}

void StatusBar::layOutStatusAndCounter() {
  // QLineEdit keeps a few pixels around its text; the counter has no frame of its own.
  constexpr int kTextMargins = 8;
  const QRect least = RightAnchoredRect(*this, kFrameCounterPlace);
  const int width = std::max(
      least.width(), counter_->fontMetrics().horizontalAdvance(counter_->text()) + kTextMargins);
  QRect counter = least;
  counter.setLeft(least.right() + 1 - width);
  counter_->setGeometry(counter);
  QRect status = Rect(*this, kStatusLinePlace);
  status.setRight(counter.left() - TwipsRect(*this, 0, 0, kStatusGap, 0).width() - 1);
  statusLine_->setGeometry(status);
  showStatus(statusText_, statusPath_);
}

void StatusBar::showStatus(const QString& text, const QString& path) {
  // Counts what is said anew; the same text shown again after a layout (which passes the status
  // text itself) says nothing new.
  if (&text != &statusText_) ++writes_;
  statusLine_->setTextFormat(Qt::PlainText);
  // News is read, not visited: only an offer (addLink) is a tab stop.
  statusLine_->setFocusPolicy(Qt::NoFocus);
  offer_.clear();
  statusLine_->setAccessibleName(text);
  statusText_ = text;
  statusPath_ = path;
  statusLine_->setText(
      ElidedStatus(statusLine_->fontMetrics(), statusLine_->contentsRect().width(), text, path));
  statusLine_->setToolTip(statusLine_->text() == text ? QString() : text);
}

void StatusBar::addLink(const QString& href, const QString& text) {
  statusLine_->setTextFormat(Qt::RichText);
  // Tab reaches the offer and Enter takes it, as a click does; a screen reader reads it out.
  statusLine_->setFocusPolicy(Qt::StrongFocus);
  offer_ = href;
  statusLine_->setAccessibleName(QStringLiteral("%1 %2").arg(statusText_, text));
  statusLine_->setText(
      QStringLiteral("%1 <a href=\"%2\">%3</a>")
          .arg(statusLine_->text().toHtmlEscaped(), href.toHtmlEscaped(), text.toHtmlEscaped()));
}

bool StatusBar::eventFilter(QObject* watched, QEvent* event) {
  // Enter or Space on the status line takes its offer, as a click on the link does.
  if (watched == statusLine_ && event->type() == QEvent::KeyPress && !offer_.isEmpty()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      emit linkActivated(offer_);
      return true;
    }
  }
  if (watched == counter_ && event->type() == QEvent::ToolTip)
    counter_->setToolTip(frameTip_ ? frameTip_(selector_->value()) : QString());
  return QWidget::eventFilter(watched, event);
}

}  // namespace brx1::ui
