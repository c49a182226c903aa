// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/chart_view.h"

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QSpinBox>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <limits>

#include "present/chart_points.h"
#include "present/frame_table_texts.h"
#include "present/value_text.h"
#include "ui/chart_file.h"
#include "ui/frame_time_ticker.h"
#include "ui/look.h"

namespace brx1::ui {

// The channel's line, drawn thinned: a pass of a million frames puts thousands of points into
// every column of pixels. Only what is drawn is thinned (ThinPerColumn): the graph's data, which
// hover, the value range and the exports read, keeps every point.
class ThinnedGraph : public QCPGraph {
 public:
  using QCPGraph::QCPGraph;

 protected:
  // A thinned line is a band of strokes a pixel apart, where smoothing their edges shows nothing
  // but costs the raster a tenth of a refresh at 100 000 frames (CPU 10.5 -> 9.2 ms with the
  // Frames window closed, 12.2 -> 10.3 ms open, in one run); a line of few points keeps it.
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override {
    QCPGraph::applyDefaultAntialiasingHint(painter);
    if (thinsOnShow()) painter->setAntialiasing(false);
  }

  // Whether the points in the key axis's range outnumber what its columns of pixels draw as they
  // are.
  bool thinsOnShow() const {
    const QCPAxis* keys = mKeyAxis.data();
    if (keys == nullptr || mDataContainer->isEmpty()) return false;
    const double columns = AxisPixels(*keys);
    bool found = false;
    const auto begin = mDataContainer->findBegin(keys->range().lower, found);
    const auto end = mDataContainer->findEnd(keys->range().upper, found);
    return columns > 0 && static_cast<double>(end - begin) > 2 * columns;
  }

  void getOptimizedLineData(QVector<QCPGraphData>* lineData,
                            const QCPGraphDataContainer::const_iterator& begin,
                            const QCPGraphDataContainer::const_iterator& end) const override {
    lineData->clear();
    const auto count = static_cast<std::size_t>(end - begin);
    const QCPAxis* keys = mKeyAxis.data();
    const double columns = keys != nullptr ? AxisPixels(*keys) : 0;
    // A few points to a column draw as they are.
    if (count == 0 || !(columns > 0) || static_cast<double>(count) <= 2 * columns) {
      lineData->reserve(static_cast<qsizetype>(count));
      std::copy(begin, end, std::back_inserter(*lineData));
      return;
    }
    const QCPRange range = keys->range();
    const double keysPerColumn = range.size() / columns;
    lineData->reserve(static_cast<qsizetype>(4 * columns + 8));
    ThinPerColumn(
        &*begin, count,
        [&](double key) {
          return static_cast<long long>(std::floor((key - range.lower) / keysPerColumn));
        },
        [&](const QCPGraphData& point) { lineData->push_back(point); });
  }
};

namespace {

// The plot's place inside the frame, in twips.
constexpr int kPlotLeft = 120;
constexpr int kPlotTop = 240;
constexpr int kPlotWidth = 8055;
constexpr int kPlotHeight = 3975;

const QColor kLineColour(0, 0, 160);
constexpr double kMarkerSize = 5;
constexpr double kMinPixelsBetweenMarkers = 4;
// The frame on show: a ring around its point and a dashed line across the plot.
const QColor kMarkColour(192, 0, 0);
constexpr double kMarkSize = 11;
// Hovering this close to a point (in pixels) tells of it.
constexpr double kHoverPixels = 6;
// The narrowest view: two frames, or by UTC time two minutes (the stamps' resolution).
constexpr double kMinFramesOnShow = 2;
constexpr double kMinSecondsOnShow = 120;
// Keys: a pan moves a tenth of the view; a zoom step narrows it to 4/5 or widens it back.
constexpr double kPanShare = 0.1;
constexpr double kZoomStep = 0.8;
// Saved pictures: the largest size the dialog offers.
constexpr int kMaxExportSide = 10000;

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

QString FramesLeftOutText(int frames) {
  return frames == 1 ? ChartView::tr("1 frame without a time left out")
                     : ChartView::tr("%1 frames without a time left out").arg(frames);
}

namespace {

double Seconds(UtcTime time) {
  return static_cast<double>(time.time_since_epoch().count());
}

}  // namespace

ChartView::ChartView(const TelemetryTables& tables, QWidget* parent)
    : QGroupBox(parent), tables_(tables) {
  setObjectName(QStringLiteral("Frame1"));
  plot_ = new QCustomPlot(this);
  plot_->setObjectName(QStringLiteral("MSChart1"));
  plot_->setGeometry(TwipsRect(*this, kPlotLeft, kPlotTop, kPlotWidth, kPlotHeight));
  plot_->setToolTip(tr("graphical value"));
  plot_->setAccessibleName(tr("Chart of the selected channel"));
  // Tab reaches the chart: arrows pan, + and - zoom, Home shows all, the menu key opens its menu.
  plot_->setFocusPolicy(Qt::StrongFocus);
  plot_->installEventFilter(this);

  graph_ = new ThinnedGraph(plot_->xAxis, plot_->yAxis);
  graph_->setLineStyle(QCPGraph::lsLine);
  graph_->setPen(QPen(kLineColour, 0));  // cosmetic: one pixel wide at any zoom
  graph_->setAdaptiveSampling(false);    // the graph thins its drawing itself
  markPoint_ = plot_->addGraph();
  markPoint_->setLineStyle(QCPGraph::lsNone);
  markPoint_->setScatterStyle(
      QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(kMarkColour, 2), Qt::NoBrush, kMarkSize));
  markLine_ = new QCPItemStraightLine(plot_);
  markLine_->setPen(QPen(kMarkColour, 0, Qt::DashLine));
  markLine_->setVisible(false);
  leftOutNote_ = new QCPItemText(plot_);
  leftOutNote_->setPositionAlignment(Qt::AlignTop | Qt::AlignLeft);
  leftOutNote_->position->setType(QCPItemPosition::ptAxisRectRatio);
  leftOutNote_->position->setCoords(0.01, 0.01);
  leftOutNote_->setFont(SansFont(8.25));
  leftOutNote_->setColor(kStatusTextColour);
  leftOutNote_->setVisible(false);

  auto ticker = QSharedPointer<FrameTimeTicker>::create(plot_->xAxis);
  ticker_ = ticker.data();
  frameTicker_ = ticker;
  plot_->xAxis->setTicker(frameTicker_);
  auto utc = QSharedPointer<QCPAxisTickerDateTime>::create();
  utc->setDateTimeSpec(Qt::UTC);
  utcTicker_ = utc;
  const QFont tickFont = SansFont(8.25);
  plot_->xAxis->setTickLabelFont(tickFont);
  plot_->yAxis->setTickLabelFont(tickFont);
  plot_->xAxis->setRange(0.5, 1.5);
  valueTicker_ = plot_->yAxis->ticker();
  wholeNumberTicker_ = QSharedPointer<WholeNumberTicker>::create();
  // The user zooms and pans the time axis with the wheel, the mouse and the keys; Shift and a drag
  // zoom into a rubber band; a double click shows all frames again.
  plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  plot_->axisRect()->setRangeDrag(Qt::Horizontal);
  plot_->axisRect()->setRangeZoom(Qt::Horizontal);
  plot_->setNoAntialiasingOnDrag(true);
  connect(plot_, &QCustomPlot::mouseDoubleClick, this, &ChartView::showAllFrames);
  connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
    limitZoom();
    updatePointMarkers();
  });

  saveAction_ = new QAction(tr("&Save chart as…"), this);
  saveAction_->setObjectName(QStringLiteral("MenuChartSave"));
  connect(saveAction_, &QAction::triggered, this, &ChartView::saveRequested);
  copyAction_ = new QAction(tr("&Copy chart"), this);
  copyAction_->setObjectName(QStringLiteral("MenuChartCopy"));
  connect(copyAction_, &QAction::triggered, this, &ChartView::copy);
  exportSizeAction_ = new QAction(tr("Size of saved &pictures…"), this);
  exportSizeAction_->setObjectName(QStringLiteral("MenuChartExportSize"));
  connect(exportSizeAction_, &QAction::triggered, this, &ChartView::chooseExportSize);
  plot_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(plot_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu;
    menu.addActions({saveAction_, copyAction_});
    menu.addSeparator();
    menu.addAction(exportSizeAction_);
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
  pointFrames_.clear();
  leftOut_ = 0;
  // The value range is taken here, in the pass that fills the points, for showAllFrames.
  lowest_ = std::numeric_limits<double>::infinity();
  highest_ = -std::numeric_limits<double>::infinity();
  auto widenRange = [this](double value) {
    if (std::isnan(value)) return;  // no reading: a gap, and no part of the range
    lowest_ = std::min(lowest_, value);
    highest_ = std::max(highest_, value);
  };
  if (timeAxis_ == TimeAxis::ByFrame) {
    ForEachChartPoint(tables_, c, [&](int frame, double value) {
      points.emplace_back(frame, value);
      widenRange(value);
    });
  } else {
    // By time: the frames in time order (a line printed late goes where its time puts it), each
    // point remembering its frame; frames without a time are left out.
    std::vector<std::pair<double, int>> order;
    order.reserve(points.capacity());
    ForEachChartPoint(tables_, c, [&](int frame, double) {
      const std::optional<UtcTime> time =
          times_.onPassDate ? times_.onPassDate(frame) : std::nullopt;
      if (time)
        order.emplace_back(Seconds(*time), frame);
      else
        ++leftOut_;
    });
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    pointFrames_.reserve(order.size());
    for (const auto& [seconds, frame] : order) {
      const double value = tables_.FrameTable[frame].Value(c);
      points.emplace_back(seconds, value);
      pointFrames_.push_back(frame);
      widenRange(value);
    }
  }
  graph_->data()->set(points, /*alreadySorted=*/true);
  updateTicker();
  // What kind of numbers the channel holds is the channel table's to say.
  plot_->yAxis->setTicker(HasWholeValues(c) ? wholeNumberTicker_ : valueTicker_);
  caption_ = c >= 0 && c < kChannelSlots
                 ? QString::fromStdString(ChannelCaption(tables_.ChannelTable[c]))
                 : QString();
  channel_ = c;
  chartedVersion_ = framesVersion_;
  updateMark();
  updateLeftOutNote();
}

void ChartView::framesAppended(int first) {
  const bool showedAll = showsAllFrames();
  ++framesVersion_;
  if (channel_ < 0 || channel_ >= kChannelSlots) return;
  if (timeAxis_ == TimeAxis::ByUtcTime) {
    // New frames may fall anywhere in time: the chart is filled again.
    fillChart(channel_);
  } else {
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
    updateMark();
  }
  // Appends are no edit of the user's: a zoomed range stays where the user put it, an unzoomed
  // chart grows to show every frame.
  if (showedAll)
    showAllFrames();
  else
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void ChartView::updateTicker() {
  ticker_->setFrames(timeAxis_ == TimeAxis::ByFrame ? graph_->dataCount() : 0, [this](int frame) {
    const std::string_view label = FrameTimeLabel(tables_, frame);
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
  });
}

void ChartView::setTimeAxis(TimeAxis axis) {
  if (axis == timeAxis_) return;
  timeAxis_ = axis;
  plot_->xAxis->setTicker(axis == TimeAxis::ByFrame ? frameTicker_ : utcTicker_);
  if (channel_ >= 0) fillChart(channel_);
  showAllFrames();
}

void ChartView::frameTimesChanged() {
  if (timeAxis_ != TimeAxis::ByUtcTime || channel_ < 0) return;
  fillChart(channel_);
  showAllFrames();
}

std::optional<double> ChartView::keyOf(int frame) const {
  if (frame < 1 || frame > tables_.FrameCount) return std::nullopt;
  if (timeAxis_ == TimeAxis::ByFrame) return frame;
  const std::optional<UtcTime> time = times_.onPassDate ? times_.onPassDate(frame) : std::nullopt;
  if (!time) return std::nullopt;
  return Seconds(*time);
}

int ChartView::frameOfPoint(int index) const {
  if (timeAxis_ == TimeAxis::ByFrame) return static_cast<int>(graph_->data()->at(index)->key);
  return pointFrames_[static_cast<std::size_t>(index)];
}

bool ChartView::showsAllFrames() const {
  const QCPRange range = plot_->xAxis->range();
  if (timeAxis_ == TimeAxis::ByUtcTime) {
    if (graph_->data()->isEmpty()) return true;
    return range.lower <= graph_->data()->constBegin()->key &&
           range.upper >= (graph_->data()->constEnd() - 1)->key;
  }
  return range.lower <= 0.5 && range.upper >= std::max(graph_->dataCount(), 1) + 0.5;
}

void ChartView::showAllFrames() {
  if (timeAxis_ == TimeAxis::ByFrame) {
    const int frames = graph_->dataCount();
    plot_->xAxis->setRange(0.5, std::max(frames, 1) + 0.5);
  } else if (!graph_->data()->isEmpty()) {
    const double first = graph_->data()->constBegin()->key;
    const double last = (graph_->data()->constEnd() - 1)->key;
    const double pad = std::max(kMinSecondsOnShow / 4, (last - first) * 0.02);
    plot_->xAxis->setRange(first - pad, last + pad);
  }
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

void ChartView::limitZoom() {
  const QCPRange range = plot_->xAxis->range();
  double narrowest = kMinFramesOnShow;
  if (timeAxis_ == TimeAxis::ByUtcTime) {
    narrowest = kMinSecondsOnShow;
  } else {
    // A single frame is shown in a range one frame wide.
    narrowest = std::min(narrowest, static_cast<double>(std::max(graph_->dataCount(), 1)));
  }
  if (range.size() >= narrowest - 1e-9) return;
  // Zooming further in stops here, around the same centre; the change this makes reports again
  // and passes.
  plot_->xAxis->setRange(range.center(), narrowest, Qt::AlignCenter);
}

void ChartView::updatePointMarkers() {
  // A marker on every frame while they stand apart; in a crowd they would only blot the line
  // (and drawing thousands of them makes every edit slow).
  const QCPRange range = plot_->xAxis->range();
  double framesOnShow = range.size();
  if (timeAxis_ == TimeAxis::ByUtcTime) {
    bool found = false;
    const auto begin = graph_->data()->findBegin(range.lower, found);
    const auto end = graph_->data()->findEnd(range.upper, found);
    framesOnShow = static_cast<double>(end - begin);
  }
  const double pixelsPerFrame = AxisPixels(*plot_->xAxis) / std::max(framesOnShow, 1e-9);
  const bool apart = pixelsPerFrame >= kMinPixelsBetweenMarkers;
  if (timeAxis_ == TimeAxis::ByUtcTime) {
    // The time labels: seconds close up, the date when the view spans days.
    auto* utc = static_cast<QCPAxisTickerDateTime*>(utcTicker_.data());
    utc->setDateTimeFormat(range.size() > 86400 ? QStringLiteral("yyyy-MM-dd\nhh:mm")
                           : range.size() < 600 ? QStringLiteral("hh:mm:ss")
                                                : QStringLiteral("hh:mm"));
  }
  if (apart == !graph_->scatterStyle().isNone()) return;
  graph_->setScatterStyle(apart ? QCPScatterStyle(QCPScatterStyle::ssDisc, kLineColour, kMarkerSize)
                                : QCPScatterStyle(QCPScatterStyle::ssNone));
}

void ChartView::markFrame(int n) {
  markedFrame_ = n;
  updateMark();
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

void ChartView::updateMark() {
  const std::optional<double> key = channel_ >= 0 ? keyOf(markedFrame_) : std::nullopt;
  markPoint_->data()->clear();
  markLine_->setVisible(key.has_value());
  if (!key) return;
  markLine_->point1->setCoords(*key, 0);
  markLine_->point2->setCoords(*key, 1);
  const double value = tables_.FrameTable[markedFrame_].Value(channel_);
  if (!std::isnan(value)) markPoint_->addData(*key, value);
}

void ChartView::updateLeftOutNote() {
  const bool note = timeAxis_ == TimeAxis::ByUtcTime && leftOut_ > 0;
  leftOutNote_->setVisible(note);
  if (note) leftOutNote_->setText(FramesLeftOutText(leftOut_));
}

QString ChartView::pointTip(const QPoint& at) const {
  if (graph_->data()->isEmpty() || channel_ < 0 || channel_ >= kChannelsInUse) return {};
  const QCPAxis* keys = plot_->xAxis;
  const QCPAxis* values = plot_->yAxis;
  // The points within reach on the time axis, then the nearest of them on screen.
  bool found = false;
  const double fromKey = keys->pixelToCoord(at.x() - kHoverPixels);
  const double toKey = keys->pixelToCoord(at.x() + kHoverPixels);
  const auto begin = graph_->data()->findBegin(std::min(fromKey, toKey), found);
  const auto end = graph_->data()->findEnd(std::max(fromKey, toKey), found);
  int nearest = -1;
  double nearestDistance = kHoverPixels * kHoverPixels;
  for (auto it = begin; it != end; ++it) {
    if (std::isnan(it->value)) continue;
    const double dx = keys->coordToPixel(it->key) - at.x();
    const double dy = values->coordToPixel(it->value) - at.y();
    const double distance = dx * dx + dy * dy;
    if (distance <= nearestDistance) {
      nearestDistance = distance;
      nearest = static_cast<int>(it - graph_->data()->constBegin());
    }
  }
  if (nearest < 0) return {};
  const int frame = frameOfPoint(nearest);
  const FrameView view = tables_.FrameTable[frame];
  // The time: the full UTC time where the date is known, else the stamp as the line gave it.
  QString time;
  if (const std::optional<UtcTime> known = times_.known ? times_.known(frame) : std::nullopt)
    time = QString::fromStdString(FullTimeText(*known));
  else if (!view.TimeStamp().empty())
    time = tr("%1 UTC").arg(QString::fromUtf8(view.TimeStamp().data(),
                                              static_cast<qsizetype>(view.TimeStamp().size())));
  else
    time = tr("no time");
  const ChannelEntry& channel = kChannels[static_cast<std::size_t>(channel_)];
  const double value = graph_->data()->at(nearest)->value;
  QString valueText = QString::fromStdString(
      ChannelValueTextOrNumber(channel_, value, QLocale().decimalPoint().toStdString()));
  valueText = valueText.trimmed();
  if (channel.text == TextKind::StatusWord && valueText != QString::number(value))
    valueText += QStringLiteral(" (%1)").arg(value);
  if (!channel.unit.empty())
    valueText +=
        QStringLiteral(" ") +
        QString::fromUtf8(channel.unit.data(), static_cast<qsizetype>(channel.unit.size()));
  const std::string_view name = WithoutTrailingBlanks(channel.name);
  return tr("Frame %1, %2\n%3: %4")
      .arg(frame)
      .arg(time, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), valueText);
}

bool ChartView::eventFilter(QObject* watched, QEvent* event) {
  if (watched != plot_) return QGroupBox::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ToolTip: {
      // On a point its frame's time and value; elsewhere the plot's own tip.
      auto* help = static_cast<QHelpEvent*>(event);
      const QString tip = pointTip(help->pos());
      if (tip.isEmpty()) return false;
      QToolTip::showText(help->globalPos(), tip, plot_);
      return true;
    }
    case QEvent::KeyPress:
      return handleKey(static_cast<QKeyEvent*>(event)->key());
    case QEvent::MouseButtonPress:
      // Shift and a drag draw a rubber band to zoom into; a plain drag pans.
      plot_->setSelectionRectMode(static_cast<QMouseEvent*>(event)->modifiers() & Qt::ShiftModifier
                                      ? QCP::srmZoom
                                      : QCP::srmNone);
      return false;
    default:
      return false;
  }
}

bool ChartView::handleKey(int key) {
  QCPAxis* axis = plot_->xAxis;
  const QCPRange range = axis->range();
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
      axis->moveRange((key == Qt::Key_Left ? -1 : 1) * range.size() * kPanShare);
      break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      axis->scaleRange(kZoomStep, range.center());
      break;
    case Qt::Key_Minus:
      axis->scaleRange(1 / kZoomStep, range.center());
      break;
    case Qt::Key_Home:
      showAllFrames();
      return true;
    case Qt::Key_Menu:
      emit plot_->customContextMenuRequested(plot_->rect().center());
      return true;
    default:
      return false;
  }
  plot_->replot(QCustomPlot::rpQueuedReplot);
  return true;
}

std::pair<int, int> ChartView::framesOnShow() const {
  const QCPRange range = plot_->xAxis->range();
  bool found = false;
  const auto begin = graph_->data()->findBegin(range.lower, found);
  const auto end = graph_->data()->findEnd(range.upper, found);
  // findBegin and findEnd keep one point beyond each edge, for lines that leave the view.
  int first = static_cast<int>(begin - graph_->data()->constBegin());
  int last = static_cast<int>(end - graph_->data()->constBegin()) - 1;
  while (first <= last && graph_->data()->at(first)->key < range.lower) ++first;
  while (last >= first && graph_->data()->at(last)->key > range.upper) --last;
  if (first > last) return {0, 0};
  // By time these are the earliest and the latest frame on show.
  return {frameOfPoint(first), frameOfPoint(last)};
}

QString ChartView::exportTitle() const {
  const std::string caption = caption_.toStdString();
  const auto [first, last] = framesOnShow();
  if (first == 0) return caption_;
  auto end = [this](int frame) {
    return ChartSpanEnd{tables_.FrameTable[frame].TimeStamp(),
                        times_.known ? times_.known(frame) : std::nullopt};
  };
  return QString::fromStdString(ChartTitle(caption, end(first), end(last)));
}

template <class Draw>
auto ChartView::withTitle(Draw&& draw) {
  // The title goes above the plot for the picture only; the chart on screen has its caption.
  auto* title = new QCPTextElement(plot_, exportTitle(), SansFont(9.75, true));
  plot_->plotLayout()->insertRow(0);
  plot_->plotLayout()->addElement(0, 0, title);
  auto result = draw();
  plot_->plotLayout()->remove(title);
  plot_->plotLayout()->simplify();
  plot_->replot(QCustomPlot::rpQueuedReplot);
  return result;
}

QPixmap ChartView::exportPicture() {
  const QSize size = exportSize_.isValid() && !exportSize_.isEmpty() ? exportSize_ : plot_->size();
  return withTitle([&] { return plot_->toPixmap(size.width(), size.height()); });
}

Result<> ChartView::save(const QString& path) {
  const QSize size = exportSize_.isValid() && !exportSize_.isEmpty() ? exportSize_ : plot_->size();
  Result<> saved = withTitle([&] { return SaveChartFile(*plot_, path, size); });
  if (saved) emit status(tr("Chart saved to %1").arg(path), path);
  return saved;
}

void ChartView::copy() {
  QApplication::clipboard()->setPixmap(exportPicture());
  emit status(tr("Chart copied"), QString());
}

void ChartView::chooseExportSize() {
  // A small dialog: width and height in pixels, the on-screen size to start with.
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("ChartExportSizeDialog"));
  dialog.setWindowTitle(tr("Size of saved pictures"));
  auto* form = new QFormLayout(&dialog);
  const QSize current = exportSize_.isEmpty() ? plot_->size() : exportSize_;
  auto side = [&](const QString& label, int value, const char* name) {
    auto* box = new QSpinBox(&dialog);
    box->setObjectName(QLatin1String(name));
    box->setRange(100, kMaxExportSide);
    box->setSuffix(tr(" px"));
    box->setValue(value);
    box->setAccessibleName(label);
    form->addRow(label, box);
    return box;
  };
  QSpinBox* width = side(tr("&Width:"), current.width(), "ExportWidth");
  QSpinBox* height = side(tr("&Height:"), current.height(), "ExportHeight");
  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Reset, &dialog);
  buttons->button(QDialogButtonBox::Reset)->setText(tr("&On-screen size"));
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  connect(buttons->button(QDialogButtonBox::Reset), &QPushButton::clicked, &dialog, [&] {
    width->setValue(plot_->width());
    height->setValue(plot_->height());
  });
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return;
  const QSize chosen(width->value(), height->value());
  setExportSize(chosen == plot_->size() ? QSize() : chosen);
}

}  // namespace brx1::ui
