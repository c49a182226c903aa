// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/export_actions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QScrollBar>
#include <QWidget>

#include "session/pass_session.h"
#include "ui/chart_view.h"
#include "ui/frame_records.h"
#include "ui/log_input.h"
#include "ui/save_names.h"

namespace brx1::ui {
namespace {

// The strings are only marked here, with the class's context, so tr() finds them where the dialogs
// open. CSV comes first, so a new save dialog offers .csv as the default suffix.
constexpr char kFramesFilters[] =
    QT_TRANSLATE_NOOP("brx1::ui::ExportActions", "CSV (*.csv);;JSON lines (*.jsonl);;Text (*.txt)");
constexpr char kChartFilters[] = QT_TRANSLATE_NOOP(
    "brx1::ui::ExportActions", "PNG image (*.png);;PDF document (*.pdf);;SVG drawing (*.svg)");

}  // namespace

// The window is the parent, and the two actions are children of this object, so all are deleted
// with the window.
ExportActions::ExportActions(PassSession& session, ChartView* chart, const QScrollBar* selector,
                             const LogInput* input, Dialogs* dialogs, QWidget* window)
    : QObject(window),
      session_(session),
      tables_(session.tables()),
      chart_(chart),
      selector_(selector),
      input_(input),
      dialogs_(dialogs),
      window_(window),
      saveFramesAction_(new QAction(tr("&Save frames…"), this)),
      copyFrameAction_(new QAction(tr("Copy &frame"), this)) {
  saveFramesAction_->setObjectName(QStringLiteral("MenuFileSaveFrames"));
  saveFramesAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
  copyFrameAction_->setObjectName(QStringLiteral("MenuCopyFrame"));
  copyFrameAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+C")));
  connect(saveFramesAction_, &QAction::triggered, this, &ExportActions::chooseFramesFile);
  connect(copyFrameAction_, &QAction::triggered, this, &ExportActions::copyFrame);
  connect(chart_, &ChartView::saveRequested, this, &ExportActions::chooseChartFile);
  // Both a full parse and appended frames change FrameCount, so either one updates which items are
  // enabled.
  connect(&session_, &PassSession::reset, this, &ExportActions::updateActions);
  connect(&session_, &PassSession::framesAppended, this, &ExportActions::updateActions);
  // Before the first parse there may be no frames, so the items start disabled.
  updateActions();
}

void ExportActions::updateActions() {
  const bool frames = tables_.FrameCount > 0;
  saveFramesAction_->setEnabled(frames);
  copyFrameAction_->setEnabled(frames);
}

void ExportActions::chooseFramesFile() {
  const QString path =
      dialogs_->saveFileName(window_, tr("Save frames"), tr(kFramesFilters), suggestedFramesFile());
  // An empty path means the user cancelled, and nothing is written.
  if (!path.isEmpty()) saveFrames(path);
}

void ExportActions::chooseChartFile() {
  const QString path =
      dialogs_->saveFileName(window_, tr("Save chart"), tr(kChartFilters), suggestedChartFile());
  if (!path.isEmpty()) saveChart(path);
}

bool ExportActions::saveFrames(const QString& path) {
  // Frames are numbered from 1, so 1 to FrameCount covers all of them. A file gets the header,
  // which a clipboard block does not.
  const std::string records =
      frameRecords(RecordFormatForFile(path), 1, tables_.FrameCount, /*withHeader=*/true);
  // On failure the user gets a warning and no status line. On success the status names the count
  // and path, such as "12 frames saved to /tmp/frames.csv".
  if (const Result<> saved = SaveRecordsFile(path, records); !saved) {
    dialogs_->warn(window_, tr("Save frames"), QString::fromStdString(saved.error().message));
    return false;
  }
  emit status(tr("%1 frames saved to %2").arg(tables_.FrameCount).arg(path), path);
  return true;
}

bool ExportActions::saveChart(const QString& path) {
  // A failed chart save warns with the chart's own error message.
  if (const Result<> saved = chart_->save(path); !saved) {
    dialogs_->warn(window_, tr("Save chart"), QString::fromStdString(saved.error().message));
    return false;
  }
  return true;
}

void ExportActions::copyFrame() {
  // The selector's position is the frame number; with no frames its range is 0 to 0, so n is 0 and
  // nothing is copied.
  const int n = selector_->value();
  if (n < 1 || n > tables_.FrameCount) return;
  // The single frame n to n is copied in the text format whatever the save format is, without a
  // header.
  const std::string block = frameRecords(RecordFormat::Text, n, n, /*withHeader=*/false);
  QApplication::clipboard()->setText(QString::fromStdString(block));
  emit status(tr("Frame %1 copied").arg(n));
}

std::string ExportActions::frameRecords(RecordFormat format, int first, int last,
                                        bool withHeader) const {
  RecordOptions options{.withHeader = withHeader,
                        .withFlags = session_.scanMode() == ScanMode::Pass};
  // Only the text format shows a full time, and a stamp's date only when the user gave it: output
  // that took today's date would change with the day it is written.
  if (format == RecordFormat::Text && session_.passDateChosen())
    options.fullTimes = session_.fullTimes();
  return FrameRecords(tables_, format, first, last, options);
}

QString ExportActions::suggestedFramesFile() const {
  // The CSV name makes CSV the format a user gets without choosing.
  return NameBesideLog(input_->logPath(), QStringLiteral("frames.csv"));
}

QString ExportActions::suggestedChartFile() const {
  return NameBesideLog(input_->logPath(),
                       ChannelFilePart(chart_->channel()) + QStringLiteral(".png"));
}

}  // namespace brx1::ui
