// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The channel chart: the frame "Frame1" whose caption names the charted channel and its unit, the
// plot "MSChart1" with one point per frame labelled with the frame's time stamp, the plot's own
// menu (save, copy, the size of saved pictures) and its exports.
//
// It is a view of the frame table: after a whole parse it charts a channel afresh; after frames
// the program appended it adds only their points, keeps the charted channel, keeps a zoomed range
// where the user put it and grows an unzoomed one to show every frame.
//
// The time axis spaces the points by frame (the default) or by their UTC time; the frame on show
// is marked; hovering a point tells its frame's time and value. The plot holds every point of the
// pass: only its drawing is thinned to what the screen's columns can show.
#pragma once

#include <QGroupBox>
#include <QPixmap>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/error.h"
#include "decode/frame_times.h"
#include "decode/telemetry_tables.h"

class QAction;
class QCPAxisTicker;
class QCPGraph;
class QCPItemStraightLine;
class QCPItemText;
class QCustomPlot;

namespace brx1::ui {

class FrameTimeTicker;
class ThinnedGraph;

// How the time axis spaces the frames.
enum class TimeAxis {
  ByFrame,    // one step per frame, labelled with the stamps
  ByUtcTime,  // by each frame's UTC time; frames without one are left out
};

// What the chart knows of a frame's time besides its stamp; the window gives it from the pass
// session. Either may be empty: then no frame has such a time.
struct ChartFrameTimes {
  // The frame's UTC time on the pass date, which places it on a time axis.
  std::function<std::optional<UtcTime>(int frame)> onPassDate;
  // The frame's full time when its date is known (the user chose it, or the decoder printed it),
  // which hover and titles show.
  std::function<std::optional<UtcTime>(int frame)> known;
};

// "1 frame without a time left out", "3 frames without a time left out".
QString FramesLeftOutText(int frames);

class ChartView : public QGroupBox {
  Q_OBJECT
 public:
  // `tables` is the run's frame table, which outlives the view.
  explicit ChartView(const TelemetryTables& tables, QWidget* parent = nullptr);

  QCustomPlot* plot() const { return plot_; }
  // The channel on show; -1 before the first.
  int channel() const { return channel_; }

  // The frames were parsed again: every point may have changed.
  void framesReset() { ++framesVersion_; }
  // Writes channel c's name and unit into the caption and charts the channel over all frames of
  // the last parse, showing them all; without frames the chart is empty. A channel outside the
  // table leaves the caption as it was.
  void showChannel(int c);
  // Frames from `first` on are new or written again; the others keep their points.
  void framesAppended(int first);
  // The whole time range again, as a double click or Home asks.
  void showAllFrames();
  // Whether the time axis shows every frame (the user has not zoomed in).
  bool showsAllFrames() const;

  // Marks frame n, the one on show; 0 (or a frame the axis does not show) marks none.
  void markFrame(int n);
  int markedFrame() const { return markedFrame_; }

  void setFrameTimes(ChartFrameTimes times) { times_ = std::move(times); }
  // The frames' times changed (another pass date): a chart by UTC time is drawn again.
  void frameTimesChanged();
  // Spaces the frames by number or by time; the chart is drawn again.
  void setTimeAxis(TimeAxis axis);
  TimeAxis timeAxis() const { return timeAxis_; }
  // Frames the time axis by UTC time leaves out: those without a time.
  int framesLeftOut() const { return leftOut_; }

  // What hovering at `at` (in the plot's pixels) shows: the nearest point's frame, time and value
  // with its unit, or empty away from every point (the plot's own tip shows then).
  QString pointTip(const QPoint& at) const;

  // Saved and copied charts carry a title and are drawn at this size; an empty size is the
  // chart's size on screen.
  void setExportSize(const QSize& size) { exportSize_ = size; }
  QSize exportSize() const { return exportSize_; }
  // The title of a saved or copied chart: the channel, its unit and the time span on show.
  QString exportTitle() const;
  // The chart as a PNG, PDF or SVG file, by the extension (PNG otherwise); whether it was written.
  Result<> save(const QString& path);
  // The chart's picture onto the clipboard.
  void copy();
  // The picture save() and copy() make.
  QPixmap exportPicture();

  // The plot's menu items, "Save chart as…" and "Copy chart", for menus elsewhere too.
  QAction* saveAction() const { return saveAction_; }
  QAction* copyAction() const { return copyAction_; }
  QAction* exportSizeAction() const { return exportSizeAction_; }

 signals:
  // The user chose "Save chart as…": the window asks where.
  void saveRequested();
  // A line for the status line about what the view did, and the path it names, if any.
  void status(const QString& text, const QString& path);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fillChart(int c);
  void updateTicker();
  // Markers on the line while the frames stand apart.
  void updatePointMarkers();
  // Keeps the visible range at two frames at least.
  void limitZoom();
  void updateMark();
  void updateLeftOutNote();
  bool handleKey(int key);
  void chooseExportSize();
  // Runs `draw` with the export title above the plot.
  template <class Draw>
  auto withTitle(Draw&& draw);
  // Where frame n lies on the time axis; none when the axis leaves it out.
  std::optional<double> keyOf(int frame) const;
  // The frame of the graph's i-th point.
  int frameOfPoint(int index) const;
  // The frames of the first and last points on show.
  std::pair<int, int> framesOnShow() const;

  const TelemetryTables& tables_;
  QCustomPlot* plot_;
  ThinnedGraph* graph_;
  QCPGraph* markPoint_;            // the point of the frame on show
  QCPItemStraightLine* markLine_;  // and its place on the time axis
  QCPItemText* leftOutNote_;       // the frames the time axis by UTC leaves out
  QSharedPointer<QCPAxisTicker> frameTicker_;
  FrameTimeTicker* ticker_;  // frameTicker_'s
  QSharedPointer<QCPAxisTicker> utcTicker_;
  // The value axis's ticks: any step for measured channels, whole steps for counted ones.
  QSharedPointer<QCPAxisTicker> valueTicker_;
  QSharedPointer<QCPAxisTicker> wholeNumberTicker_;
  QAction* saveAction_;
  QAction* copyAction_;
  QAction* exportSizeAction_;
  ChartFrameTimes times_;
  TimeAxis timeAxis_ = TimeAxis::ByFrame;
  // By UTC time: the frame of each point, in the graph's (time) order, and how many were left out.
  std::vector<int> pointFrames_;
  int leftOut_ = 0;
  int markedFrame_ = 0;
  QSize exportSize_;
  // What the chart holds: channel channel_ of the frames as they were at chartedVersion_
  // (framesVersion_ counts their changes), its caption, and the range of its values (lowest >
  // highest without any reading).
  int framesVersion_ = 0;
  int channel_ = -1;
  int chartedVersion_ = -1;
  QString caption_;
  double lowest_ = 0;
  double highest_ = -1;
};

}  // namespace brx1::ui
