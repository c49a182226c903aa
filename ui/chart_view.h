// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The channel chart: the frame "Frame1" whose caption names the charted channel and its unit, the
// plot "MSChart1" with one point per frame labelled with the frame's time stamp, the plot's own
// menu (save, copy) and its exports.
//
// It is a view of the frame table: after a whole parse it charts a channel afresh; after frames
// the program appended it adds only their points, keeps the charted channel, keeps a zoomed range
// where the user put it and grows an unzoomed one to show every frame.
#pragma once

#include <QGroupBox>
#include <QPixmap>
#include <QSharedPointer>
#include <QString>

#include "core/error.h"
#include "decode/telemetry_tables.h"

class QAction;
class QCPAxisTicker;
class QCPGraph;
class QCustomPlot;

namespace brx1::ui {

class FrameTimeTicker;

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
  // The whole time range again, as a double click on the plot asks.
  void showAllFrames();
  // Whether the time axis shows every frame (the user has not zoomed in).
  bool showsAllFrames() const;

  // The chart as a PNG, PDF or SVG file, by the extension (PNG otherwise); whether it was written.
  Result<> save(const QString& path);
  // The chart's picture onto the clipboard.
  void copy();

  // The plot's menu items, "Save chart as…" and "Copy chart", for menus elsewhere too.
  QAction* saveAction() const { return saveAction_; }
  QAction* copyAction() const { return copyAction_; }

 signals:
  // The user chose "Save chart as…": the window asks where.
  void saveRequested();
  // A line for the status line about what the view did, and the path it names, if any.
  void status(const QString& text, const QString& path);

 private:
  void fillChart(int c);
  void updateTicker();
  // Markers on the line while the frames stand apart.
  void updatePointMarkers();

  const TelemetryTables& tables_;
  QCustomPlot* plot_;
  QCPGraph* graph_;
  FrameTimeTicker* ticker_;  // owned by the axis
  // The value axis's ticks: any step for measured channels, whole steps for counted ones.
  QSharedPointer<QCPAxisTicker> valueTicker_;
  QSharedPointer<QCPAxisTicker> wholeNumberTicker_;
  QAction* saveAction_;
  QAction* copyAction_;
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
