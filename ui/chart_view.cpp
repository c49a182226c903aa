// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/chart_view.h"

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <cmath>
#include <limits>

#include "present/chart_points.h"
#include "ui/chart_file.h"
#include "ui/frame_time_ticker.h"
#include "ui/look.h"

namespace brx1::ui {
namespace {

// The plot's place inside the frame, in twips.
constexpr int kPlotLeft = 120;
constexpr int kPlotTop = 240;
constexpr int kPlotWidth = 8055;
constexpr int kPlotHeight = 3975;

const QColor kLineColour(0, 0, 160);
constexpr double kMarkerSize = 5;
constexpr double kMinPixelsBetweenMarkers = 4;

// The value axis of a channel whose values are whole numbers (modes, causes, counters): whole
// steps of at least one, so that no tick reads 2.5.
class WholeNumberTicker : public QCPAxisTicker {
 protected:
  double getTickStep(const QCPRange& range) override {
    const double step = QCPAxisTicker::getTickStep(range);
    return step < 1 ? 1 : std::floor(step);
  }
  int getSubTickCount(double step) override {
    // Small steps are marked at every whole number between them, larger ones as usual.
    return step <= 5 ? static_cast<int>(step) - 1 : QCPAxisTicker::getSubTickCount(step);
  }
};

}  // namespace

ChartView::ChartView(const TelemetryTables& tables, QWidget* parent)
    : QGroupBox(parent), tables_(tables) {
  setObjectName(QStringLiteral("Frame1"));
  plot_ = new QCustomPlot(this);
  plot_->setObjectName(QStringLiteral("MSChart1"));
  plot_->setGeometry(TwipsRect(*this, kPlotLeft, kPlotTop, kPlotWidth, kPlotHeight));
  plot_->setToolTip(tr("graphical value"));

  graph_ = plot_->addGraph();
  graph_->setLineStyle(QCPGraph::lsLine);
  graph_->setPen(QPen(kLineColour, 0));  // cosmetic: one pixel wide at any zoom
  auto ticker = QSharedPointer<FrameTimeTicker>::create(plot_->xAxis);
  ticker_ = ticker.data();
  plot_->xAxis->setTicker(ticker);
  const QFont tickFont = SansFont(8.25);
  plot_->xAxis->setTickLabelFont(tickFont);
  plot_->yAxis->setTickLabelFont(tickFont);
  plot_->xAxis->setRange(0.5, 1.5);
  valueTicker_ = plot_->yAxis->ticker();
  wholeNumberTicker_ = QSharedPointer<WholeNumberTicker>::create();
  // The user zooms and pans the time axis with the wheel and the mouse; a double click shows
  // all frames again.
  plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  plot_->axisRect()->setRangeDrag(Qt::Horizontal);
  plot_->axisRect()->setRangeZoom(Qt::Horizontal);
  plot_->setNoAntialiasingOnDrag(true);
  connect(plot_, &QCustomPlot::mouseDoubleClick, this, &ChartView::showAllFrames);
  connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
          &ChartView::updatePointMarkers);

  saveAction_ = new QAction(tr("&Save chart as…"), this);
  saveAction_->setObjectName(QStringLiteral("MenuChartSave"));
  connect(saveAction_, &QAction::triggered, this, &ChartView::saveRequested);
  copyAction_ = new QAction(tr("&Copy chart"), this);
  copyAction_->setObjectName(QStringLiteral("MenuChartCopy"));
  connect(copyAction_, &QAction::triggered, this, &ChartView::copy);
  plot_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(plot_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu;
    menu.addActions({saveAction_, copyAction_});
    menu.exec(plot_->mapToGlobal(at));
  });
}

void ChartView::showChannel(int c) {
  // A refresh charts channel 4 twice in a row, inside the channel's selection and on its own; the
  // second finds the points of these frames in place.
  if (c != channel_ || framesVersion_ != chartedVersion_) fillChart(c);
  if (c >= 0 && c < kChannelSlots) setTitle(caption_);
  showAllFrames();
}

void ChartView::fillChart(int c) {
  QVector<QCPGraphData> points;
  points.reserve(std::max(tables_.FrameCount, 0));
  // The value range is taken here, in the pass that fills the points, for showAllFrames.
  lowest_ = std::numeric_limits<double>::infinity();
  highest_ = -std::numeric_limits<double>::infinity();
  ForEachChartPoint(tables_, c, [&](int frame, double value) {
    points.emplace_back(frame, value);
    if (std::isnan(value)) return;  // no reading: a gap, and no part of the range
    lowest_ = std::min(lowest_, value);
    highest_ = std::max(highest_, value);
  });
  graph_->data()->set(points, /*alreadySorted=*/true);
  updateTicker();
  // What kind of numbers the channel holds is the channel table's to say.
  plot_->yAxis->setTicker(HasWholeValues(c) ? wholeNumberTicker_ : valueTicker_);
  caption_ = c >= 0 && c < kChannelSlots
                 ? QString::fromStdString(ChannelCaption(tables_.ChannelTable[c]))
                 : QString();
  channel_ = c;
  chartedVersion_ = framesVersion_;
}

void ChartView::framesAppended(int first) {
  const bool showedAll = showsAllFrames();
  ++framesVersion_;
  if (channel_ < 0 || channel_ >= kChannelSlots) return;
  // Frames from `first` on are new or written again; those before keep their points.
  graph_->data()->removeAfter(first - 0.5);
  QVector<QCPGraphData> points;
  for (int n = first; n <= tables_.FrameCount; ++n) {
    const double value = tables_.FrameTable[n].Value(channel_);
    points.emplace_back(n, value);
    if (std::isnan(value)) continue;
    lowest_ = std::min(lowest_, value);
    highest_ = std::max(highest_, value);
  }
  graph_->data()->add(points, /*alreadySorted=*/true);
  updateTicker();
  chartedVersion_ = framesVersion_;
  // Appends are no edit of the user's: a zoomed range stays where the user put it, an unzoomed
  // chart grows to show every frame.
  if (showedAll)
    showAllFrames();
  else
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void ChartView::updateTicker() {
  ticker_->setFrames(graph_->dataCount(), [this](int frame) {
    const std::string_view label = FrameTimeLabel(tables_, frame);
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
  });
}

bool ChartView::showsAllFrames() const {
  const QCPRange range = plot_->xAxis->range();
  return range.lower <= 0.5 && range.upper >= std::max(graph_->dataCount(), 1) + 0.5;
}

void ChartView::showAllFrames() {
  const int frames = graph_->dataCount();
  plot_->xAxis->setRange(0.5, std::max(frames, 1) + 0.5);
  // The range may be the one the axis had already (one frame after one frame), in which case
  // no range change reports it: look at the markers here.
  updatePointMarkers();
  const bool readings = lowest_ <= highest_;
  if (readings) {
    // Keep the markers of the extreme values clear of the frame; a flat line gets a band of its
    // own.
    const double spread = highest_ - lowest_;
    const double pad = spread > 0 ? spread * 0.08 : std::max(1.0, std::abs(lowest_) * 0.1);
    plot_->yAxis->setRange(lowest_ - pad, highest_ + pad);
  }
  // Without a reading the value axis has no numbers to show; an earlier chart's would mislead.
  plot_->yAxis->setTickLabels(readings);
  // A refresh charts twice; one queued replot draws the final state once.
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

void ChartView::updatePointMarkers() {
  // A marker on every frame while they stand apart; in a crowd they would only blot the line
  // (and drawing thousands of them makes every edit slow).
  const double pixelsPerFrame =
      AxisPixels(*plot_->xAxis) / std::max(plot_->xAxis->range().size(), 1e-9);
  const bool apart = pixelsPerFrame >= kMinPixelsBetweenMarkers;
  if (apart == !graph_->scatterStyle().isNone()) return;
  graph_->setScatterStyle(apart ? QCPScatterStyle(QCPScatterStyle::ssDisc, kLineColour, kMarkerSize)
                                : QCPScatterStyle(QCPScatterStyle::ssNone));
}

Result<> ChartView::save(const QString& path) {
  Result<> saved = SaveChartFile(*plot_, path);
  if (saved) emit status(tr("Chart saved to %1").arg(path), path);
  return saved;
}

void ChartView::copy() {
  QApplication::clipboard()->setPixmap(plot_->toPixmap());
  emit status(tr("Chart copied"), QString());
}

}  // namespace brx1::ui
