// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/look.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <QWidget>
#include <algorithm>
#include <cmath>

// The icons are compiled into this static library; its resources must be registered by hand.
static void RegisterResources() {
  Q_INIT_RESOURCE(brx1_ui);
}

namespace brx1::ui {
namespace {

constexpr double kTwipsPerInch = 1440.0;
// The desktop font size the windows' fonts and places were chosen for.
constexpr double kUsualDesktopPointSize = 10.0;
// The font scale a window's fonts were last set at.
constexpr char kFontScaleProperty[] = "brx1FontScale";

QPixmap RenderSvg(const QString& resource, int side) {
  static const bool registered = (RegisterResources(), true);
  (void)registered;
  QSvgRenderer renderer(resource);
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

QIcon IconFromSvg(const QString& resource) {
  QIcon icon;
  for (int side : {16, 24, 32, 48, 64, 128}) icon.addPixmap(RenderSvg(resource, side));
  return icon;
}

// Grows or shrinks the fonts set on a window and its controls when the desktop's font changes.
class DesktopFontFollower : public QObject {
 public:
  explicit DesktopFontFollower(QWidget* window) : QObject(window), window_(window) {
    window->setProperty(kFontScaleProperty, FontScale());
    window->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::ApplicationFontChange) rescale();
    return QObject::eventFilter(watched, event);
  }

 private:
  void rescale() {
    const double was = window_->property(kFontScaleProperty).toDouble();
    const double now = FontScale();
    if (was <= 0 || now == was) return;
    window_->setProperty(kFontScaleProperty, now);
    QList<QWidget*> widgets = window_->findChildren<QWidget*>();
    widgets.prepend(window_);
    // Only fonts set on a widget itself; the others follow their parents.
    for (QWidget* widget : widgets) {
      if (!widget->testAttribute(Qt::WA_SetFont)) continue;
      QFont font = widget->font();
      if (font.pointSizeF() <= 0) continue;
      font.setPointSizeF(font.pointSizeF() * now / was);
      widget->setFont(font);
    }
    for (QLayout* layout : window_->findChildren<QLayout*>()) layout->invalidate();
    if (QLayout* layout = window_->layout()) layout->activate();
  }

  QWidget* window_;
};

}  // namespace

double FontScale() {
  const QFont font = QGuiApplication::font();
  const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
  return std::max(1.0, points / kUsualDesktopPointSize);
}

void FollowDesktopFont(QWidget* window) {
  new DesktopFontFollower(window);
}

void ApplyApplicationLook(QApplication& app) {
  // The layout's Windows fonts, by the fonts of Debian's fonts-liberation2 that share their
  // metrics (Courier New) or come closest (MS Sans Serif, a bitmap font with no free twin).
  QFont::insertSubstitution("Courier New", "Liberation Mono");
  QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
  // One style everywhere, so that the window looks the same on every desktop and offscreen.
  app.setStyle(QStyleFactory::create("Fusion"));
  // The desktop's colours, light or dark. Without a palette of the desktop's own, Qt's stock grey
  // is a shade off the classic face colour, which the screenshot converter takes as transparent:
  // the face is then that colour.
  if (app.palette() == app.style()->standardPalette()) {
    QPalette palette = app.palette();
    palette.setColor(QPalette::Window, kFaceColour);
    palette.setColor(QPalette::Button, kFaceColour);
    app.setPalette(palette);
  }
  app.setWindowIcon(ProgramIcon());
}

QFont SansFont(double pointSize, bool bold) {
  QFont font("MS Sans Serif");
  font.setPointSizeF(pointSize * FontScale());
  font.setBold(bold);
  return font;
}

QFont MonoFont(double pointSize) {
  QFont font("Courier New");
  font.setStyleHint(QFont::Monospace);
  font.setPointSizeF(pointSize * FontScale());
  font.setBold(false);  // not the bold of the window it sits in
  return font;
}

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

QRect TwipsRect(const QWidget& widget, int left, int top, int width, int height) {
  const double dpiX = widget.logicalDpiX() * FontScale();
  const double dpiY = widget.logicalDpiY() * FontScale();
  auto x = [&](int twips) { return static_cast<int>(std::lround(twips * dpiX / kTwipsPerInch)); };
  auto y = [&](int twips) { return static_cast<int>(std::lround(twips * dpiY / kTwipsPerInch)); };
  return QRect(QPoint(x(left), y(top)), QPoint(x(left + width) - 1, y(top + height) - 1));
}

QIcon ProgramIcon() {
  return IconFromSvg(":/icons/brx1.svg");
}

QIcon InfoIcon() {
  return IconFromSvg(":/icons/info.svg");
}

QPixmap ProgramPixmap(int side) {
  return RenderSvg(":/icons/brx1.svg", side);
}

}  // namespace brx1::ui
