// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/form1.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>

#include "present/frame_table_texts.h"
#include "present/value_text.h"
#include "ui/audio_actions.h"
#include "ui/chart_view.h"
#include "ui/export_actions.h"
#include "ui/frame_table_view.h"
#include "ui/info_window.h"
#include "ui/input_box.h"
#include "ui/log_input.h"
#include "ui/look.h"
#include "ui/screenshot_taker.h"
#include "ui/sharing_actions.h"
#include "ui/status_bar.h"
#include "ui/telemetry_panel.h"
#include "ui/utc_dates.h"
#include "ui/view_state.h"
#include "ui/window_layout.h"
#include "ui/window_state.h"

namespace brx1::ui {
namespace {

// Every part of the window and its objectName: the name the window's first layout gave it, by
// which tests and tools find it. The parts of a channel row add "_<channel>" ("Text1_4").
enum class Part {
  ClientArea,
  InputBox,
  CaptureBuffer,
  FileMenu,
  ExitAction,
  InfoAction,
  OptionsMenu,
  PassScanAction,
  PassDateAction,
};

struct PartName {
  Part part;
  const char* objectName;
};

constexpr PartName kPartNames[] = {
    {Part::ClientArea, "clientArea"},
    {Part::InputBox, "Text8"},
    {Part::CaptureBuffer, "Picture2"},
    {Part::FileMenu, "MnuFile"},
    {Part::ExitAction, "MenuFileExit"},
    {Part::InfoAction, "MnuInfo"},
    {Part::OptionsMenu, "MnuOptions"},
    {Part::PassScanAction, "MenuOptionsPassScan"},
    {Part::PassDateAction, "MenuOptionsPassDate"},
};

constexpr bool InPartOrder() {
  for (std::size_t i = 0; i < std::size(kPartNames); ++i)
    if (static_cast<std::size_t>(kPartNames[i].part) != i) return false;
  return true;
}
static_assert(InPartOrder(), "kPartNames lists the parts in their order");

template <class Object>
Object* Named(Object* object, Part part) {
  object->setObjectName(kPartNames[static_cast<std::size_t>(part)].objectName);
  return object;
}

// Places are in twips, relative to the client area or to the frame that holds the control.
struct Place {
  int left, top, width, height;
};

constexpr Place kInputBoxPlace{120, 0, 8295, 1335};
constexpr Place kTelemetryPanelPlace{120, 1440, 8295, 1935};
constexpr Place kChartFramePlace{120, 3480, 8295, 4335};
// The bottom row: the screenshot button, status line, frame counter and frame selector.
constexpr Place kStatusBarPlace{120, 7920, 8295, 375};
constexpr Place kCaptureBufferPlace{8760, 240, 855, 495};

void SetPlace(const QWidget& window, QWidget* widget, const Place& p) {
  widget->setGeometry(TwipsRect(window, p.left, p.top, p.width, p.height));
}

}  // namespace

Form1::Form1(PassSession& session, QWidget* parent)
    : QMainWindow(parent), session_(session), tables_(session.tables()) {
  setObjectName("Form1");
  setWindowTitle(QStringLiteral("%1 (%2)").arg(kProgramName, kMakerTag));
  setWindowIcon(ProgramIcon());
  // The window's own font; controls without one of their own use it.
  setFont(SansFont(9.75, true));
  // The controls first: the menus' actions act on them.
  buildControls();
  buildMenus();
  buildContextMenus();
  buildViewMenu();
  // Log files dropped anywhere on the window are opened.
  setAcceptDrops(true);
  // The session's news: a whole parse refreshes everything, appended frames only what they
  // change; appended bytes are shown as they come.
  connect(&session_, &PassSession::reset, this, &Form1::refresh);
  connect(&session_, &PassSession::framesAppended, this, &Form1::framesAppended);
  connect(&session_, &PassSession::textAppended, inputBox_, &InputBox::showAppended);
  connect(&session_, &PassSession::markerTallyDone, this, &Form1::showScanSummary);
  inputBox_->setBytes(&session_.text());
  // The button "S": the client area's picture, saved and converted.
  screenshot_ = new ScreenshotTaker(clientArea_, captureBuffer_, statusBar_->screenshotButton(),
                                    settings_, surroundings_, dialogs_, this);
  connect(statusBar_, &StatusBar::screenshotRequested, screenshot_, &ScreenshotTaker::capture);
  connect(screenshot_, &ScreenshotTaker::status, this, &Form1::showStatus);
  load();
}

Form1::~Form1() {
  delete info_;
}

void Form1::buildMenus() {
  exitAction_ = Named(new QAction(tr("E&xit"), this), Part::ExitAction);
  exitAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
  connect(exitAction_, &QAction::triggered, this, &Form1::exitProgram);
  // Logs opened and followed, and standard input.
  logInput_ = new LogInput(session_, inputBox_, statusBar_, dialogs_, this);
  connect(logInput_, &LogInput::status, this, &Form1::showStatus);
  // Sharing with the telemetry database: an item of File, the others of Options.
  sharingActions_ = new SharingActions(session_, dialogs_, this);
  connect(sharingActions_, &SharingActions::status, this, &Form1::showStatus);
  connect(sharingActions_, &SharingActions::passDateChosen, this, &Form1::setPassDate);
  connect(sharingActions_, &SharingActions::stationSaved, this,
          [this](const SharingKeys& keys) { settings_.sharing = keys; });
  // Frames and the chart out to files and the clipboard. Copy frame belongs to the value boxes'
  // menus; its keys work anywhere in the window.
  exportActions_ =
      new ExportActions(session_, chartView_, statusBar_->selector(), logInput_, dialogs_, this);
  connect(exportActions_, &ExportActions::status, this, &Form1::showStatus);
  addAction(exportActions_->copyFrameAction());

  // The menu bar, menu by menu, left to right; nullptr separates groups of a menu. Further menus
  // go between File and Info.
  menuBar()->setFont(SansFont(8.25));  // the desktop's usual small font, not the window's bold one
  fileMenu_ = Named(menuBar()->addMenu(tr("&File")), Part::FileMenu);
  Named(fileMenu_->menuAction(), Part::FileMenu);
  for (QAction* action : std::initializer_list<QAction*>{
           logInput_->openAction(), logInput_->followAction(), logInput_->stopFollowingAction(),
           nullptr, exportActions_->saveFramesAction(), sharingActions_->shareLogAction(), nullptr,
           exitAction_}) {
    if (action != nullptr)
      fileMenu_->addAction(action);
    else
      fileMenu_->addSeparator();
  }
  // Audio: recordings and the sound card, decoded into the input as live text.
  audioActions_ = new AudioActions(session_, dialogs_, this);
  fileMenu_->insertActions(exportActions_->saveFramesAction(), audioActions_->menuActions());
  fileMenu_->insertSeparator(exportActions_->saveFramesAction());
  connect(audioActions_, &AudioActions::status, this, &Form1::showStatus);
  // Options: how the input is read, sharing, and the date the frames' times fall on.
  optionsMenu_ = Named(menuBar()->addMenu(tr("&Options")), Part::OptionsMenu);
  Named(optionsMenu_->menuAction(), Part::OptionsMenu);
  passScanAction_ =
      Named(optionsMenu_->addAction(tr("Find every beacon on a &line (whole-pass decoder output)")),
            Part::PassScanAction);
  passScanAction_->setCheckable(true);
  // Some Morse decoders print a whole pass as one line: only the pass scan finds its frames.
  connect(passScanAction_, &QAction::toggled, this,
          [this](bool pass) { session_.setScanMode(pass ? ScanMode::Pass : ScanMode::Line); });
  optionsMenu_->addActions(sharingActions_->optionsActions());
  optionsMenu_->addSeparator();
  passDateAction_ = Named(optionsMenu_->addAction(tr("&Pass date (UTC)…")), Part::PassDateAction);
  connect(passDateAction_, &QAction::triggered, this, &Form1::choosePassDate);
  // A menu title without items, which acts when clicked.
  infoAction_ = Named(menuBar()->addAction(tr("&Info")), Part::InfoAction);
  connect(infoAction_, &QAction::triggered, this, &Form1::showInfo);
}

void Form1::buildContextMenus() {
  telemetryPanel_->addValueBoxAction(exportActions_->copyFrameAction());
}

void Form1::buildControls() {
  clientArea_ = Named(new QWidget(this), Part::ClientArea);
  setCentralWidget(clientArea_);
  buildInputBox();
  buildTelemetryPanel();
  buildChart();
  buildBottomBar();
  buildCaptureBuffer();
  // The window grows and shrinks, and follows the desktop's font (ui/window_layout.h).
  new ClientAreaLayout(clientArea_, inputBox_, telemetryPanel_, chartView_,
                       chartView_->findChild<QWidget*>(QStringLiteral("MSChart1")), statusBar_);
  FollowDesktopFont(this);
  // The user's edits change the session's bytes, which parses them whole.
  connect(inputBox_, &InputBox::edited, this,
          [this](qsizetype at, qsizetype removed, const QByteArray& inserted) {
            session_.edit(at, removed, inserted);
          });
}

void Form1::buildInputBox() {
  inputBox_ = Named(new InputBox(clientArea_), Part::InputBox);
  SetPlace(*this, inputBox_, kInputBoxPlace);
  inputBox_->setFont(MonoFont(9));
  inputBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SetColour(inputBox_, QPalette::Base, kFaceColour);
  // Dark text on the box's light grey, also in a dark theme.
  SetColour(inputBox_, QPalette::Text, Qt::black);
  SetColour(inputBox_, QPalette::PlaceholderText, kStatusTextColour);
  inputBox_->setAccessibleName(tr("Morse decoder output"));
  inputBox_->setPlaceholderText(
      tr("Paste your Morse decoder's output here, open a log (Ctrl+O) or follow one…"));
  // Opened once the drop is over: a message box inside the drop would hold up the program the
  // file was dragged from.
  connect(inputBox_, &InputBox::fileDropped, this, &Form1::openLog, Qt::QueuedConnection);
}

void Form1::buildTelemetryPanel() {
  telemetryPanel_ = new TelemetryPanel(clientArea_);
  SetPlace(*this, telemetryPanel_, kTelemetryPanelPlace);
  connect(telemetryPanel_, &TelemetryPanel::channelPicked, this, &Form1::SelectChannel);
}

void Form1::buildChart() {
  chartView_ = new ChartView(tables_, clientArea_);
  SetPlace(*this, chartView_, kChartFramePlace);
  connect(chartView_, &ChartView::status, this, &Form1::showStatus);
}

void Form1::buildBottomBar() {
  statusBar_ = new StatusBar(clientArea_);
  SetPlace(*this, statusBar_, kStatusBarPlace);
  connect(statusBar_, &StatusBar::frameSelected, this, &Form1::frameSelected);
  // The counter's tool tip: the frame's full time and what the scan says of it.
  statusBar_->setFrameTip([this](int n) {
    if (n < 1 || n > tables_.FrameCount) return QString();
    const std::optional<UtcTime>& time = session_.fullTimes()[static_cast<std::size_t>(n - 1)];
    return QString::fromStdString(FrameTipText(tables_.FrameTable[n], time));
  });
}

void Form1::buildCaptureBuffer() {
  captureBuffer_ = Named(new QLabel(clientArea_), Part::CaptureBuffer);
  SetPlace(*this, captureBuffer_, kCaptureBufferPlace);
}

void Form1::load() {
  session_.initChannels();
  telemetryPanel_->setChannelNames(tables_);
  // The settings: conf.ini beside the program or in the user's folder, or the defaults.
  const SettingsPlaces places = SystemSettingsPlaces();
  settingsFile_ = ConfigPath(places);
  applySettings(LoadSettings(places));
  // The capture buffer is never shown; resizing keeps it the size of the client area.
  captureBuffer_->setVisible(false);
}

void Form1::applySettings(const Settings& settings) {
  settings_ = settings;
  statusBar_->screenshotButton()->setVisible(settings_.screenshotButtonVisible);
  if (passScanAction_->isChecked() != settings_.passScan) {
    // Before the first edit there is nothing to decode again, and the selector stays off.
    const QSignalBlocker quiet(passScanAction_);
    passScanAction_->setChecked(settings_.passScan);
    session_.setScanMode(settings_.passScan ? ScanMode::Pass : ScanMode::Line);
  }
  sharingActions_->applySettings(settings_.sharing, settingsFile_);
}

void Form1::showCentred() {
  ShowRemembered(this, stateFile());
}

void Form1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  const QSize client = clientArea_->size();
  captureBuffer_->setGeometry(QRect(QPoint(0, 0), client));
  if (captureBuffer_->pixmap().size() != client) {
    QPixmap buffer(client);
    buffer.fill(kFaceColour);
    captureBuffer_->setPixmap(buffer);
  }
}

void Form1::showStatus(const QString& text, const QString& path) {
  statusBar_->showStatus(text, path);
}

void Form1::refresh() {
  chartView_->framesReset();
  statusBar_->selector()->setEnabled(true);
  statusBar_->writeCounter(tables_.FrameCount);
  // A position outside the new range is moved to its nearest end, which runs frame navigation
  // from inside this handler. Without frames the range is 0 to 0, so the counter reads "#0 / 0".
  const int count = tables_.FrameCount;
  statusBar_->selector()->setRange(count > 0 ? 1 : 0, count);
  ShowFrame(statusBar_->selector()->value());
  SelectChannel(kDefaultChartChannel);
  ShowChannelChart(kDefaultChartChannel);
  if (framesWindow_ != nullptr && statusBar_->selector()->value() > 0)
    framesWindow_->showFrame(statusBar_->selector()->value());
  showScanSummary();
}

void Form1::framesAppended(int first) {
  // Appended frames are no edit of the user's: the charted channel and a zoomed chart's range
  // stay, and a selector on the last frame moves on to the newest (a live user waits for it);
  // anywhere else it stays where the user put it.
  const int before = statusBar_->selector()->maximum();
  const bool onLastFrame = before > 0 && statusBar_->selector()->value() == before;
  statusBar_->selector()->setEnabled(true);
  const int count = tables_.FrameCount;
  {
    // The position is settled below, with one run of frame navigation.
    const QSignalBlocker quiet(statusBar_->selector());
    statusBar_->selector()->setRange(count > 0 ? 1 : 0, count);
    if (onLastFrame) statusBar_->selector()->setValue(count);
  }
  frameSelected(statusBar_->selector()->value());
  chartView_->framesAppended(first);
}

void Form1::frameSelected(int position) {
  statusBar_->writeCounter(tables_.FrameCount);
  if (position > 0) ShowFrame(position);
  if (framesWindow_ != nullptr && position > 0) framesWindow_->showFrame(position);
}

void Form1::SelectChannel(int i) {
  telemetryPanel_->selectChannel(i);
  if (i >= 0 && i < kChannelsInUse) ShowChannelChart(i);
}

void Form1::ShowFrame(int n) {
  telemetryPanel_->showFrame(tables_, n);
  chartView_->markFrame(n);
}

void Form1::ShowChannelChart(int c) {
  chartView_->showChannel(c);
}

void Form1::exitProgram() {
  // Ends the program at once: every window closes without a question, nothing is saved.
  QApplication::closeAllWindows();
  QCoreApplication::quit();
}

void Form1::showInfo() {
  if (info_ == nullptr) {
    info_ = new Info({settingsFile_, settings_.imagePath});
    info_->setAttribute(Qt::WA_DeleteOnClose);
    QRect frame = info_->frameGeometry();
    if (const QScreen* screen = this->screen())
      frame.moveCenter(screen->availableGeometry().center());
    info_->move(frame.topLeft());
  }
  info_->show();
  info_->raise();
  info_->activateWindow();
}

void Form1::setPassDate(UtcDate date) {
  session_.setPassDate(date);
  showStatus(tr("Pass date %1 (UTC)").arg(ToQDate(date).toString(Qt::ISODate)));
}

void Form1::setDialogs(Dialogs* dialogs) {
  dialogs_ = dialogs != nullptr ? dialogs : &widgetDialogs_;
  sharingActions_->setDialogs(dialogs_);
  logInput_->setDialogs(dialogs_);
  exportActions_->setDialogs(dialogs_);
  screenshot_->setDialogs(dialogs_);
  audioActions_->setDialogs(dialogs_);
}

void Form1::setSurroundings(WindowSurroundings surroundings) {
  surroundings_ = std::move(surroundings);
  sharingActions_->setSurroundings(surroundings_);
  audioActions_->setSoundInputs(surroundings_.soundInputs);
  session_.setToday(surroundings_.todayUtc ? surroundings_.todayUtc : [] { return TodayUtc(); });
  if (!surroundings_.windowStateFile.isEmpty())
    chooseTimeAxis(ReadTimeAxis(stateFile()).value_or(TimeAxis::ByFrame), false);
}

void Form1::choosePassDate() {
  const QDate current = ToQDate(passDate());
  const std::optional<QDate> date = dialogs_->passDate(this, current);
  if (date && date->isValid()) setPassDate(ToUtcDate(*date));
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  QMetaObject::invokeMethod(
      this, [this, path] { openLog(path); }, Qt::QueuedConnection);
}

}  // namespace brx1::ui
