// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// What leaves the window as files and on the clipboard: File › "Save frames…" writes every frame
// as CSV, JSON lines or text by the file name's extension; "Copy frame" puts the shown frame's
// text block on the clipboard; the chart's "Save chart as…" writes its picture. The save dialogs
// offer names beside the log the input came from.
#pragma once

#include <QObject>
#include <QString>
#include <string>

#include "present/record_format.h"
#include "ui/dialogs.h"

class QAction;
class QScrollBar;
class QWidget;

namespace brx1 {
class PassSession;
struct TelemetryTables;
}  // namespace brx1

namespace brx1::ui {

class ChartView;
class LogInput;

class ExportActions : public QObject {
  Q_OBJECT
 public:
  // The items act for `window` (their dialogs' parent) on the frames of `session`: the frame
  // `selector` shows, and the chart of `chart`. Names are offered beside `input`'s log.
  ExportActions(PassSession& session, ChartView* chart, const QScrollBar* selector,
                const LogInput* input, Dialogs* dialogs, QWidget* window);

  // "Save frames…" and "Copy frame", on offer only while there are frames.
  QAction* saveFramesAction() const { return saveFramesAction_; }
  QAction* copyFrameAction() const { return copyFrameAction_; }
  void setDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }

  // Frames 1 to FrameCount in the format the file name's extension asks for (.csv, .jsonl,
  // .txt; CSV otherwise), replacing the file only once all is written.
  bool saveFrames(const QString& path);
  // The chart as a PNG, PDF or SVG file, by the extension (PNG otherwise).
  bool saveChart(const QString& path);
  // The shown frame as the text format's block onto the clipboard.
  void copyFrame();
  // The records of frames first to last in `format`, with full times where the date is known
  // and the pass scan's flags in the pass scan.
  std::string frameRecords(RecordFormat format, int first, int last, bool withHeader) const;
  // The names Save frames and Save chart as offer: beside the log the input came from.
  QString suggestedFramesFile() const;
  QString suggestedChartFile() const;

 signals:
  // A text for the status line, and the path in it.
  void status(const QString& text, const QString& path = {});

 private:
  void chooseFramesFile();
  void chooseChartFile();
  void updateActions();

  PassSession& session_;
  const TelemetryTables& tables_;
  ChartView* chart_;
  const QScrollBar* selector_;
  const LogInput* input_;
  Dialogs* dialogs_;
  QWidget* window_;
  QAction* saveFramesAction_;
  QAction* copyFrameAction_;
};

}  // namespace brx1::ui
