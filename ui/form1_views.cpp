// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The main window's views of the whole pass and its aids to a first run: the View menu with the
// Frames window, File › Open sample log, what the status line says about the markers the scan
// did not take, and the names the save dialogs offer.
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>

#include "decode/marker_tally.h"
#include "ui/chart_view.h"
#include "ui/export_actions.h"
#include "ui/form1.h"
#include "ui/frame_table_view.h"
#include "ui/input_box.h"
#include "ui/log_input.h"
#include "ui/scan_status.h"
#include "ui/status_bar.h"
#include "ui/view_state.h"
#include "ui/window_state.h"

namespace brx1::ui {
namespace {

// Where the sample lies relative to the program's folder: bin/../share/brx1-decoder, installed
// and in the build alike.
constexpr char kSampleLog[] = "../share/brx1-decoder/beacon-pass.log";
// The link in the status line that switches to the pass scan.
constexpr char kPassScanLink[] = "pass-scan";
// How long after a parse the status line says what the scan did not take.
constexpr int kScanSummaryMilliseconds = 100;

}  // namespace

void Form1::buildViewMenu() {
  // Between Options and Info.
  viewMenu_ = new QMenu(tr("&View"), this);
  menuBar()->insertMenu(infoAction_, viewMenu_);
  viewMenu_->setObjectName(QStringLiteral("MnuView"));
  viewMenu_->menuAction()->setObjectName(QStringLiteral("MnuView"));
  framesAction_ = viewMenu_->addAction(tr("&Frames"));
  framesAction_->setObjectName(QStringLiteral("MenuViewFrames"));
  framesAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+T")));
  connect(framesAction_, &QAction::triggered, this, &Form1::showFramesWindow);

  // The chart's time axis: by frame, as the beacon's lines come, or by their UTC time.
  QMenu* timeAxis = viewMenu_->addMenu(tr("&Time axis"));
  timeAxis->setObjectName(QStringLiteral("MnuViewTimeAxis"));
  auto* timeAxes = new QActionGroup(timeAxis);
  for (const auto& [axis, text, name] :
       {std::tuple{TimeAxis::ByFrame, tr("by &frame"), "MenuViewTimeByFrame"},
        std::tuple{TimeAxis::ByUtcTime, tr("by &UTC time"), "MenuViewTimeByUtc"}}) {
    QAction* action = timeAxes->addAction(text);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(true);
    action->setChecked(axis == TimeAxis::ByFrame);
    timeAxis->addAction(action);
    connect(action, &QAction::triggered, this, [this, axis = axis] { chooseTimeAxis(axis, true); });
  }
  // The frames' times, for the time axis, the chart's hover and its titles.
  chartView_->setFrameTimes({
      [this](int n) -> std::optional<UtcTime> {
        const std::vector<std::optional<UtcTime>>& times = session_.fullTimes();
        return n >= 1 && n <= int(times.size()) ? times[std::size_t(n - 1)] : std::nullopt;
      },
      [this](int n) -> std::optional<UtcTime> {
        // As the Frames window shows it: a date the program only guessed (today's) is not shown
        // as if it were known.
        if (n < 1 || n > tables_.FrameCount) return std::nullopt;
        if (session_.passDateChosen()) return session_.fullTimes()[std::size_t(n - 1)];
        const FrameView frame = tables_.FrameTable[n];
        if (frame.Flags() & kDecoderTime) return UtcTime(std::chrono::seconds(frame.DecoderTime()));
        return std::nullopt;
      },
  });
  connect(&session_, &PassSession::passDateChanged, chartView_, &ChartView::frameTimesChanged);
  if (const std::optional<TimeAxis> remembered = ReadTimeAxis(stateFile()))
    chooseTimeAxis(*remembered, false);

  openSampleAction_ = new QAction(tr("Open sa&mple log"), this);
  openSampleAction_->setObjectName(QStringLiteral("MenuFileOpenSample"));
  openSampleAction_->setToolTip(tr("A short beacon log to try the decoder on"));
  connect(openSampleAction_, &QAction::triggered, this, &Form1::openSampleLog);
  fileMenu_->insertAction(logInput_->followAction(), openSampleAction_);

  // The link the status line offers when only the pass scan finds frames.
  connect(statusBar_, &StatusBar::linkActivated, this, [this](const QString& link) {
    if (link == QLatin1String(kPassScanLink)) passScanAction_->setChecked(true);
  });
}

QString Form1::stateFile() const {
  return surroundings_.windowStateFile.isEmpty() ? DefaultWindowStateFile()
                                                 : surroundings_.windowStateFile;
}

void Form1::chooseTimeAxis(TimeAxis axis, bool remember) {
  for (QAction* action : viewMenu_->findChildren<QAction*>())
    if (action->objectName() == QLatin1String("MenuViewTimeByFrame") ||
        action->objectName() == QLatin1String("MenuViewTimeByUtc"))
      action->setChecked((action->objectName() == QLatin1String("MenuViewTimeByUtc")) ==
                         (axis == TimeAxis::ByUtcTime));
  chartView_->setTimeAxis(axis);
  if (!remember) return;
  WriteTimeAxis(stateFile(), axis);
  if (axis == TimeAxis::ByUtcTime && chartView_->framesLeftOut() > 0)
    showStatus(tr("Time axis by UTC time: %1").arg(FramesLeftOutText(chartView_->framesLeftOut())));
}

void Form1::showFramesWindow() {
  if (framesWindow_ == nullptr) {
    framesWindow_ = new FramesWindow(
        session_,
        [this](int first, int last, bool withHeader) {
          return exportActions_->frameRecords(RecordFormat::Csv, first, last, withHeader);
        },
        this);
    connect(framesWindow_, &FramesWindow::frameChosen, this, [this](int n) {
      if (statusBar_->selector()->isEnabled() && n >= statusBar_->selector()->minimum() &&
          n <= statusBar_->selector()->maximum())
        statusBar_->selector()->setValue(n);
    });
  }
  framesWindow_->show();
  framesWindow_->raise();
  framesWindow_->activateWindow();
  if (tables_.FrameCount > 0) framesWindow_->showFrame(statusBar_->selector()->value());
}

FramesWindow* Form1::framesWindow() const {
  return framesWindow_;
}

QString Form1::sampleLogPath() {
  const QFileInfo sample(QDir(QCoreApplication::applicationDirPath()).filePath(kSampleLog));
  return sample.isFile() ? sample.canonicalFilePath() : QString();
}

bool Form1::openSampleLog() {
  const QString path = sampleLogPath();
  if (path.isEmpty()) {
    dialogs_->warn(this, tr("Open sample log"),
                   tr("The sample log is not installed: %1 is missing.")
                       .arg(QDir(QCoreApplication::applicationDirPath()).filePath(kSampleLog)));
    return false;
  }
  return openLog(path);
}

void Form1::showScanSummary() {
  // Said a moment after the handler that parsed is done, so that a log that was opened says so
  // first and the summary joins it, and so that typing, a parse a key, reads the input for the
  // tally at most once in that moment (the tally takes about twice a line scan's time).
  if (scanSummaryDue_) return;
  scanSummaryDue_ = true;
  const int writes = statusBar_->writes();
  QTimer::singleShot(kScanSummaryMilliseconds, this, [this, writes] {
    scanSummaryDue_ = false;
    // A log just opened is still being tallied off this thread: the summary comes with it.
    if (!session_.markerTallyReady()) return;
    // The input box marks the lines that gave frames and the marker lines the scan did not take
    // (with the reason on hover): those it shows, read from the session as they come into view.
    const MarkerTally& tally = session_.markerTally();
    inputBox_->setMarkSource([this](qsizetype first, qsizetype last) {
      std::vector<LineMark> marks;
      for (const MarkerLine& line :
           session_.markerLines(static_cast<int>(first) + 1, static_cast<int>(last) + 1)) {
        if (line.frames > 0) marks.push_back({line.line - 1, LineMark::Kind::Frame, {}});
        if (line.frames < line.markers)
          marks.push_back({line.line - 1, LineMark::Kind::Rejected,
                           QString::fromUtf8(RejectReasonText(line.reason))});
      }
      return marks;
    });
    // Whatever was said since the parse by other news than its own handler's is newer.
    if (statusBar_->writes() > writes + 1) return;
    QString summary;
    bool offerPassScan = false;
    if (scanMode() == ScanMode::Line && tables_.FrameCount == 0 && tally.markers > 0) {
      // Markers but no frame: perhaps a whole pass on one line, which only the pass scan reads.
      const QByteArray& text = session_.text();
      const std::size_t passFrames =
          CountFrames(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                      ScanMode::Pass);
      if (passFrames > 0) {
        summary = PassScanWouldFindText(passFrames);
        offerPassScan = true;
      }
    }
    std::size_t rejected = tally.rejected.size();
    // A followed log's last line may still be arriving: it is not rejected before it has ended.
    const QByteArray& text = session_.text();
    if (logInput_->isFollowing() && rejected > 0 &&
        tally.rejected.back().end == std::size_t(text.size()))
      --rejected;
    if (summary.isEmpty()) summary = RejectedLinesText(tally.markers, tables_.FrameCount, rejected);
    if (summary.isEmpty()) return;
    if (statusBar_->writes() == writes + 1)
      showStatus(QStringLiteral("%1; %2").arg(statusBar_->text(), summary), statusBar_->path());
    else
      showStatus(summary);
    if (offerPassScan) statusBar_->addLink(QLatin1String(kPassScanLink), UsePassScanText());
  });
}

}  // namespace brx1::ui
