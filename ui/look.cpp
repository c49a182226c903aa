// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/look.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <QWidget>
#include <cmath>

// The icons are compiled into this static library; its resources must be registered by hand.
static void RegisterResources() {
  Q_INIT_RESOURCE(brx1_ui);
}

namespace brx1::ui {
namespace {

constexpr double kTwipsPerInch = 1440.0;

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

}  // namespace

void ApplyApplicationLook(QApplication& app) {
  // The layout's Windows fonts, by the fonts of Debian's fonts-liberation2 that share their
  // metrics (Courier New) or come closest (MS Sans Serif, a bitmap font with no free twin).
  QFont::insertSubstitution("Courier New", "Liberation Mono");
  QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
  // One style everywhere, so that the window looks the same on every desktop and offscreen.
  app.setStyle(QStyleFactory::create("Fusion"));
  QPalette palette = app.style()->standardPalette();
  palette.setColor(QPalette::Window, kFaceColour);
  palette.setColor(QPalette::Button, kFaceColour);
  app.setPalette(palette);
  app.setFont(SansFont(8.25));
  app.setWindowIcon(ProgramIcon());
}

QFont SansFont(double pointSize, bool bold) {
  QFont font("MS Sans Serif");
  font.setPointSizeF(pointSize);
  font.setBold(bold);
  return font;
}

QFont MonoFont(double pointSize) {
  QFont font("Courier New");
  font.setStyleHint(QFont::Monospace);
  font.setPointSizeF(pointSize);
  font.setBold(false);  // not the bold of the window it sits in
  return font;
}

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

QRect TwipsRect(const QWidget& widget, int left, int top, int width, int height) {
  const double dpiX = widget.logicalDpiX();
  const double dpiY = widget.logicalDpiY();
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
