// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/window_layout.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

#include "ui/look.h"

namespace brx1::ui {
namespace {

// The designed client area and its areas, in twips. Every area starts 120 twips from the left
// and ends 150 twips from the right; 105 twips separate the areas down the window.
constexpr double kDesignedWidth = 8565;
constexpr double kDesignedHeight = 8370;
constexpr double kLeftMargin = 120;
constexpr double kRightMargin = 150;
constexpr double kGap = 105;
constexpr double kBottomMargin = 75;
constexpr double kInputBoxHeight = 1335;
constexpr double kTelemetryPanelHeight = 1935;
constexpr double kChartFrameHeight = 4335;
constexpr double kBottomBarHeight = 375;
// The plot inside the chart frame: below its caption, with a margin all round.
constexpr double kPlotLeft = 120;
constexpr double kPlotTop = 240;
constexpr double kPlotRight = 120;
constexpr double kPlotBottom = 120;

// The height the input box and the chart share, and what the rest takes.
constexpr double kGrowingHeight = kInputBoxHeight + kChartFrameHeight;
constexpr double kFixedHeight = kDesignedHeight - kGrowingHeight;
// How far the input box and the chart shrink: to three lines of text and a chart that still
// shows its axes and a few ticks.
constexpr double kLeastGrowth = 0.55;

}  // namespace

ClientAreaLayout::ClientAreaLayout(QWidget* clientArea, QWidget* inputBox, QWidget* telemetryPanel,
                                   QWidget* chartFrame, QWidget* chart, QWidget* bottomBar)
    : QLayout(clientArea),
      clientArea_(clientArea),
      inputBox_(inputBox),
      telemetryPanel_(telemetryPanel),
      chartFrame_(chartFrame),
      chart_(chart),
      bottomBar_(bottomBar) {
  setContentsMargins(0, 0, 0, 0);
  for (QWidget* area : {inputBox, telemetryPanel, chartFrame, bottomBar}) addWidget(area);
}

ClientAreaLayout::~ClientAreaLayout() {
  qDeleteAll(items_);
}

QPointF ClientAreaLayout::pixelsPerTwip() const {
  constexpr double kTwipsPerInch = 1440.0;
  const double scale = FontScale();
  return {clientArea_->logicalDpiX() * scale / kTwipsPerInch,
          clientArea_->logicalDpiY() * scale / kTwipsPerInch};
}

QSize ClientAreaLayout::sizeHint() const {
  const QPointF perTwip = pixelsPerTwip();
  return {static_cast<int>(std::lround(kDesignedWidth * perTwip.x())),
          static_cast<int>(std::lround(kDesignedHeight * perTwip.y()))};
}

QSize ClientAreaLayout::minimumSize() const {
  const QPointF perTwip = pixelsPerTwip();
  return {
      static_cast<int>(std::lround(kDesignedWidth * perTwip.x())),
      static_cast<int>(std::ceil((kFixedHeight + kGrowingHeight * kLeastGrowth) * perTwip.y()))};
}

void ClientAreaLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QPointF perTwip = pixelsPerTwip();
  // Edges in twips, each rounded to pixels on its own, so that areas that touch in twips touch
  // on screen.
  const auto x = [&](double twips) { return static_cast<int>(std::lround(twips * perTwip.x())); };
  const auto y = [&](double twips) { return static_cast<int>(std::lround(twips * perTwip.y())); };
  const double width = std::max(rect.width() / perTwip.x(), kDesignedWidth);
  const double height = rect.height() / perTwip.y();
  const double growth = std::max((height - kFixedHeight) / kGrowingHeight, kLeastGrowth);
  const int left = rect.left() + x(kLeftMargin);
  const int right = rect.left() + x(width - kRightMargin);  // one past the areas
  double top = 0;
  const auto place = [&](QWidget* area, double areaHeight) {
    area->setGeometry(QRect(QPoint(left, rect.top() + y(top)),
                            QPoint(right - 1, rect.top() + y(top + areaHeight) - 1)));
    top += areaHeight + kGap;
  };
  place(inputBox_, kInputBoxHeight * growth);
  place(telemetryPanel_, kTelemetryPanelHeight);
  place(chartFrame_, kChartFrameHeight * growth);
  // The bottom bar keeps to the bottom edge, also where rounding left a pixel above it.
  top = std::max(top, height - kBottomMargin - kBottomBarHeight);
  place(bottomBar_, kBottomBarHeight);
  const QSize frame = chartFrame_->size();
  chart_->setGeometry(
      QRect(QPoint(x(kPlotLeft), y(kPlotTop)),
            QPoint(frame.width() - x(kPlotRight) - 1, frame.height() - y(kPlotBottom) - 1)));
}

void ClientAreaLayout::addItem(QLayoutItem* item) {
  items_.append(item);
}

QLayoutItem* ClientAreaLayout::itemAt(int index) const {
  return items_.value(index);
}

QLayoutItem* ClientAreaLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

}  // namespace brx1::ui
