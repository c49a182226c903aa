// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/form1.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <cmath>
#include <limits>
#include <memory>

#include "decode/beacon_scanner.h"
#include "present/frame_table_texts.h"
#include "present/value_text.h"
#include "sharing/sharing_service.h"
#include "ui/audio_actions.h"
#include "ui/chart_view.h"
#include "ui/frame_records.h"
#include "ui/frame_selector.h"
#include "ui/frame_table_view.h"
#include "ui/info_window.h"
#include "ui/input_box.h"
#include "ui/log_loader.h"
#include "ui/look.h"
#include "ui/sharing_dialogs.h"
#include "ui/status_bar.h"
#include "ui/telemetry_panel.h"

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
  OpenAction,
  FollowAction,
  StopFollowingAction,
  SaveFramesAction,
  CopyFrameAction,
  OptionsMenu,
  PassScanAction,
  ShareAction,
  PassDateAction,
  ShareLogAction,
  SharingStatusAction,
  StationAction,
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
    {Part::OpenAction, "MenuFileOpen"},
    {Part::FollowAction, "MenuFileFollow"},
    {Part::StopFollowingAction, "MenuFileStopFollowing"},
    {Part::SaveFramesAction, "MenuFileSaveFrames"},
    {Part::CopyFrameAction, "MenuCopyFrame"},
    {Part::OptionsMenu, "MnuOptions"},
    {Part::PassScanAction, "MenuOptionsPassScan"},
    {Part::ShareAction, "MenuOptionsShare"},
    {Part::PassDateAction, "MenuOptionsPassDate"},
    {Part::ShareLogAction, "MenuFileShareLog"},
    {Part::SharingStatusAction, "MenuOptionsSharingStatus"},
    {Part::StationAction, "MenuOptionsStation"},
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

// Client area of the main window.
constexpr int kClientWidth = 8565;
constexpr int kClientHeight = 8370;

constexpr Place kInputBoxPlace{120, 0, 8295, 1335};
constexpr Place kTelemetryPanelPlace{120, 1440, 8295, 1935};
constexpr Place kChartFramePlace{120, 3480, 8295, 4335};
// The bottom row: the screenshot button, status line, frame counter and frame selector.
constexpr Place kStatusBarPlace{120, 7920, 8295, 375};
constexpr Place kCaptureBufferPlace{8760, 240, 855, 495};

void SetPlace(const QWidget& window, QWidget* widget, const Place& p) {
  widget->setGeometry(TwipsRect(window, p.left, p.top, p.width, p.height));
}

constexpr char kLogFilters[] =
    QT_TRANSLATE_NOOP("brx1::ui::Form1", "Decoder logs (*.txt *.log);;All files (*)");
constexpr char kFramesFilters[] =
    QT_TRANSLATE_NOOP("brx1::ui::Form1", "CSV (*.csv);;JSON lines (*.jsonl);;Text (*.txt)");
constexpr char kChartFilters[] = QT_TRANSLATE_NOOP(
    "brx1::ui::Form1", "PNG image (*.png);;PDF document (*.pdf);;SVG drawing (*.svg)");
constexpr char kSharingTitle[] = QT_TRANSLATE_NOOP("brx1::ui::Form1", "Share new frames");

QDate ToQDate(UtcDate date) {
  const std::chrono::year_month_day day(date);
  return QDate(static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
               static_cast<int>(static_cast<unsigned>(day.day())));
}

UtcDate ToUtcDate(const QDate& date) {
  return UtcDate(std::chrono::year(date.year()) /
                 std::chrono::month(static_cast<unsigned>(date.month())) /
                 std::chrono::day(static_cast<unsigned>(date.day())));
}

}  // namespace

Form1::Form1(PassSession& session, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                              Qt::MSWindowsFixedSizeDialogHint),
      session_(session),
      tables_(session.tables()) {
  setObjectName("Form1");
  setWindowTitle(QStringLiteral("%1 (%2)").arg(kProgramName, kMakerTag));
  setWindowIcon(ProgramIcon());
  // The window's own font; controls without one of their own use it.
  setFont(SansFont(9.75, true));
  SetColour(this, QPalette::Window, kFaceColour);
  SetColour(this, QPalette::Button, kFaceColour);
  buildMenus();
  buildControls();
  buildContextMenus();
  buildViewMenu();
  // Log files dropped anywhere on the window are opened.
  setAcceptDrops(true);
  // The session's news: a whole parse refreshes everything, appended frames only what they
  // change; appended bytes are shown as they come.
  connect(&session_, &PassSession::reset, this, &Form1::refresh);
  connect(&session_, &PassSession::framesAppended, this, &Form1::framesAppended);
  connect(&session_, &PassSession::textAppended, inputBox_, &InputBox::showAppended);
  connect(&session_, &PassSession::liveEnded, this, [this](const std::optional<Error>& error) {
    const QString name = liveName_;
    endLive();
    showStatus(!error ? tr("%1 ended").arg(name)
                      : tr("%1 failed: %2").arg(name, QString::fromStdString(error->reason)));
  });
  inputBox_->setBytes(&session_.text());
  conversion_ = new ScreenshotConversion(this);
  connect(conversion_, &ScreenshotConversion::finished, this,
          [this](bool converted, const QString& statusText) {
            showStatus(statusText,
                       converted ? ConvertedFileName(convertingBitmap_) : convertingBitmap_);
            statusBar_->screenshotButton()->setEnabled(true);
          });
  loader_ =
      new LogLoader(this, {[this](const QString& title, const QString& text) { warn(title, text); },
                           [this](const QString& title, const QString& question) {
                             return dialogs_->ask(this, title, question);
                           }});
  load();
  updateFrameActions();
}

Form1::~Form1() {
  delete info_;
}

void Form1::buildMenus() {
  // Every action of the menu bar and the context menus, with its mnemonic and keys.
  struct MenuActionEntry {
    QAction** action;
    Part part;
    const char* text;
    const char* keys;
    void (Form1::*handler)();
  };
  const MenuActionEntry actions[] = {
      {&openAction_, Part::OpenAction, QT_TR_NOOP("&Open log…"), "Ctrl+O", &Form1::chooseLogToOpen},
      {&followAction_, Part::FollowAction, QT_TR_NOOP("&Follow log…"), "",
       &Form1::chooseLogToFollow},
      {&stopFollowingAction_, Part::StopFollowingAction, QT_TR_NOOP("S&top following"), "",
       &Form1::stopFollowing},
      {&saveFramesAction_, Part::SaveFramesAction, QT_TR_NOOP("&Save frames…"), "Ctrl+S",
       &Form1::chooseFramesFile},
      {&shareLogAction_, Part::ShareLogAction, QT_TR_NOOP("Share frames of this &log…"), "",
       &Form1::chooseLogToShare},
      {&sharingStatusAction_, Part::SharingStatusAction, QT_TR_NOOP("Sharing st&atus…"), "",
       &Form1::showSharingStatus},
      {&stationAction_, Part::StationAction, QT_TR_NOOP("S&tation…"), "", &Form1::chooseStation},
      {&exitAction_, Part::ExitAction, QT_TR_NOOP("E&xit"), "Ctrl+Q", &Form1::exitProgram},
      {&copyFrameAction_, Part::CopyFrameAction, QT_TR_NOOP("Copy &frame"), "Ctrl+Shift+C",
       &Form1::copyFrame},
  };
  for (const MenuActionEntry& entry : actions) {
    QAction* action = Named(new QAction(tr(entry.text), this), entry.part);
    action->setShortcut(QKeySequence(QLatin1String(entry.keys)));
    connect(action, &QAction::triggered, this, entry.handler);
    *entry.action = action;
  }
  // Copy frame belongs to the value boxes' menus; its keys work anywhere in the window.
  addAction(copyFrameAction_);

  // The menu bar, menu by menu, left to right; nullptr separates groups of a menu. Further menus
  // go between File and Info.
  menuBar()->setFont(SansFont(8.25));  // the desktop's usual small font, not the window's bold one
  fileMenu_ = Named(menuBar()->addMenu(tr("&File")), Part::FileMenu);
  Named(fileMenu_->menuAction(), Part::FileMenu);
  for (QAction* action :
       std::initializer_list<QAction*>{openAction_, followAction_, stopFollowingAction_, nullptr,
                                       saveFramesAction_, shareLogAction_, nullptr, exitAction_}) {
    if (action != nullptr)
      fileMenu_->addAction(action);
    else
      fileMenu_->addSeparator();
  }
  // Audio: recordings and the sound card, decoded into the input as live text.
  auto* audio = new AudioActions(session_, this);
  fileMenu_->insertActions(saveFramesAction_, audio->menuActions());
  fileMenu_->insertSeparator(saveFramesAction_);
  connect(audio, &AudioActions::status, this, &Form1::showStatus);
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
  shareAction_ = Named(optionsMenu_->addAction(tr("&Share new frames")), Part::ShareAction);
  shareAction_->setCheckable(true);
  connect(shareAction_, &QAction::toggled, this, &Form1::sharingToggled);
  optionsMenu_->addAction(sharingStatusAction_);
  optionsMenu_->addAction(stationAction_);
  optionsMenu_->addSeparator();
  passDateAction_ = Named(optionsMenu_->addAction(tr("&Pass date (UTC)…")), Part::PassDateAction);
  connect(passDateAction_, &QAction::triggered, this, &Form1::choosePassDate);
  // A menu title without items, which acts when clicked.
  infoAction_ = Named(menuBar()->addAction(tr("&Info")), Part::InfoAction);
  connect(infoAction_, &QAction::triggered, this, &Form1::showInfo);
  stopFollowingAction_->setEnabled(false);
}

void Form1::buildContextMenus() {
  telemetryPanel_->addValueBoxAction(copyFrameAction_);
}

void Form1::buildControls() {
  clientArea_ = Named(new QWidget(this), Part::ClientArea);
  setCentralWidget(clientArea_);
  clientArea_->setFixedSize(TwipsRect(*this, 0, 0, kClientWidth, kClientHeight).size());
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  buildInputBox();
  buildTelemetryPanel();
  buildChart();
  buildBottomBar();
  buildCaptureBuffer();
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
  connect(chartView_, &ChartView::saveRequested, this, &Form1::chooseChartFile);
  connect(chartView_, &ChartView::status, this, &Form1::showStatus);
}

void Form1::buildBottomBar() {
  statusBar_ = new StatusBar(clientArea_);
  SetPlace(*this, statusBar_, kStatusBarPlace);
  connect(statusBar_, &StatusBar::screenshotRequested, this, &Form1::captureScreenshot);
  connect(statusBar_, &StatusBar::frameSelected, this, &Form1::frameSelected);
  statusBar_->setFrameTip([this](int n) { return frameTimeText(n); });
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
  const SharingSettings sharing = CheckSharing(settings_.sharing);
  if (sharing.requested && !sharing.station) {
    // Said once, here: the item stays off until the user fixes conf.ini or asks again.
    showStatus(sharing.problem);
  }
  stopSharing();
  const QSignalBlocker quiet(shareAction_);
  shareAction_->setChecked(sharing.requested && sharing.station);
  if (shareAction_->isChecked()) startSharing(*sharing.station);
}

void Form1::captureScreenshot() {
  if (conversion_->isRunning()) return;
  // The capture buffer always has the size of the client area (see resizeEvent); copy what it
  // shows.
  QPixmap picture = captureBuffer_->pixmap();
  clientArea_->render(&picture);
  captureBuffer_->setPixmap(picture);

  const Result<QString> bitmap =
      SaveScreenshotBitmap(picture.toImage(), settings_.imagePath, settings_.imagePathDecodable,
                           surroundings_.today ? surroundings_.today() : QDate::currentDate());
  const QString bitmapFile = bitmap ? *bitmap : QString::fromStdString(bitmap.error().path);
  showStatus(BitmapStatusText(bitmap), bitmapFile);
  std::optional<ScreenshotMessage> message;
  if (!bitmap) {
    message = BitmapFailedMessage(bitmap.error());
  } else {
    const QString converter = surroundings_.converter
                                  ? surroundings_.converter()
                                  : FindConverter(QCoreApplication::applicationDirPath());
    // While the converter runs the button is disabled, so two clicks never race on one file.
    if (conversion_->start(converter, bitmapFile)) {
      convertingBitmap_ = bitmapFile;
      showStatus(ScreenshotConversion::runningText(bitmapFile), bitmapFile);
      statusBar_->screenshotButton()->setEnabled(false);
    } else {
      message = ConverterNotFoundMessage();
    }
  }
  if (message) dialogs_->screenshotMessage(this, *message);
}

void Form1::showCentred() {
  ensurePolished();
  adjustSize();
  if (const QScreen* screen = this->screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  show();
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

void Form1::writeCounter() {
  statusBar_->writeCounter(tables_.FrameCount);
}

void Form1::showStatus(const QString& text, const QString& path) {
  statusBar_->showStatus(text, path);
}

void Form1::refresh() {
  chartView_->framesReset();
  statusBar_->selector()->setEnabled(true);
  writeCounter();
  // A position outside the new range is moved to its nearest end, which runs frame navigation
  // from inside this handler. Without frames the range is 0 to 0, so the counter reads "#0 / 0".
  const int count = tables_.FrameCount;
  statusBar_->selector()->setRange(count > 0 ? 1 : 0, count);
  ShowFrame(statusBar_->selector()->value());
  SelectChannel(kDefaultChartChannel);
  ShowChannelChart(kDefaultChartChannel);
  updateFrameActions();
  // An edit, an opened log or a new pass scan: what the input holds now is not new.
  liveFramesSeen_ = tables_.FrameCount;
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
  updateFrameActions();
  // Live sharing takes the frames that arrive, and only those (never a log opened or pasted),
  // once their lines have ended: a line still arriving may yet change.
  liveFramesSeen_ = std::min(liveFramesSeen_, first - 1);
  const int ended = session_.framesOnEndedLines();
  if (ended > liveFramesSeen_)
    shareAppendedFrames(std::exchange(liveFramesSeen_, ended) + 1, ended);
}

void Form1::frameSelected(int position) {
  writeCounter();
  if (position > 0) ShowFrame(position);
  if (framesWindow_ != nullptr && position > 0) framesWindow_->showFrame(position);
}

void Form1::SelectChannel(int i) {
  telemetryPanel_->selectChannel(i);
  if (i >= 0 && i < kChannelsInUse) ShowChannelChart(i);
}

void Form1::ShowFrame(int n) {
  telemetryPanel_->showFrame(tables_, n);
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

void Form1::updateFrameActions() {
  const bool frames = tables_.FrameCount > 0;
  saveFramesAction_->setEnabled(frames);
  shareLogAction_->setEnabled(frames);
  copyFrameAction_->setEnabled(frames);
}

void Form1::warn(const QString& title, const QString& text) {
  dialogs_->warn(this, title, text);
}

bool Form1::openLog(const QString& path) {
  std::optional<LoadedLog> log = loader_->load(path, tr("Open log"), session_.scanMode());
  if (!log) return false;
  endLive();
  logPath_ = path;
  adopt(std::move(*log));
  showStatus(tr("%1 opened").arg(path), path);
  return true;
}

void Form1::adopt(LoadedLog&& log) {
  session_.adoptLoaded(std::move(log.bytes), std::move(log.parsed));
  inputBox_->showDocument(std::move(log.document));  // also clears the undo history
}

void Form1::loadText(QByteArray bytes) {
  session_.setText(std::move(bytes));
  inputBox_->showWhole();  // one change, which also clears the undo history
}

bool Form1::followLog(const QString& path) {
  const QString title = tr("Follow log");
  // A log that the decoder has yet to write is waited for; what it holds once it is there is the
  // input.
  if (LogLoader::isMissing(path)) {
    endLive();
    logPath_ = path;
    loadText({});
    startLive(Live::Log, path);
    session_.followLog(path, {}, {});
    connectFollower();
    showStatus(tr("Waiting for %1 to appear").arg(path), path);
    return true;
  }
  std::optional<LoadedLog> log = loader_->load(path, title, session_.scanMode());
  if (!log) return false;
  endLive();
  logPath_ = path;
  const FileIdentity identity = log->identity;
  const QByteArray bytes = log->bytes;  // shared with the session, not copied
  adopt(std::move(*log));
  startLive(Live::Log, path);
  session_.followLog(path, identity, bytes);
  connectFollower();
  showStatus(tr("Following %1").arg(path), path);
  return true;
}

void Form1::connectFollower() {
  LogFollower* follower = session_.logFollower();
  connect(follower, &LogFollower::startedAnew, this, [this](LogFollower::StartReason reason) {
    // The box keeps what it shows, so nothing decoded is lost; the session starts the new text
    // on a line of its own.
    showStatus(QString::fromUtf8(StartedAnewText(reason)).arg(liveName_), liveName_);
    returnToFollowingSoon();
  });
  connect(follower, &LogFollower::unavailable, this, [this](const Error& error) {
    showStatus(error.kind == Error::Kind::Missing
                   ? tr("%1 is gone: waiting for it to come back").arg(liveName_)
                   : tr("%1 cannot be read (%2): waiting for it")
                         .arg(liveName_, QString::fromStdString(error.reason)),
               liveName_);
  });
}

void Form1::followStream(int fd, const QString& name) {
  endLive();
  startLive(Live::Stream, name);
  session_.followStream(fd);
  showStatus(tr("Reading %1").arg(name));
}

void Form1::startLive(Live live, const QString& name) {
  live_ = live;
  liveName_ = name;
  stopFollowingAction_->setEnabled(true);
}

void Form1::endLive() {
  if (live_ == Live::None) return;
  session_.stopLive();
  live_ = Live::None;
  stopFollowingAction_->setEnabled(false);
}

void Form1::stopFollowing() {
  if (live_ == Live::None) return;
  const QString name = liveName_;
  const bool file = live_ == Live::Log;
  endLive();
  showStatus(file ? tr("Stopped following %1").arg(name) : tr("Stopped reading %1").arg(name),
             file ? name : QString());
}

void Form1::shareAppendedFrames(int first, int last) {
  if (shareAction_->isChecked()) submitToSharing(first, last);
}

QString Form1::askLogFileName(const QString& caption) {
  return dialogs_->openFileName(this, caption, tr(kLogFilters));
}

void Form1::chooseLogToOpen() {
  const QString path = askLogFileName(tr("Open log"));
  if (!path.isEmpty()) openLog(path);
}

void Form1::chooseLogToFollow() {
  const QString path = askLogFileName(tr("Follow log"));
  if (!path.isEmpty()) followLog(path);
}

void Form1::chooseFramesFile() {
  const QString caption = tr("Save frames");
  const QString path =
      dialogs_->saveFileName(this, caption, tr(kFramesFilters), suggestedFramesFile());
  if (!path.isEmpty()) saveFrames(path);
}

void Form1::chooseChartFile() {
  const QString caption = tr("Save chart");
  const QString path =
      dialogs_->saveFileName(this, caption, tr(kChartFilters), suggestedChartFile());
  if (!path.isEmpty()) saveChart(path);
}

bool Form1::saveFrames(const QString& path) {
  const std::string records =
      frameRecords(RecordFormatForFile(path), 1, tables_.FrameCount, /*withHeader=*/true);
  if (const Result<> saved = SaveRecordsFile(path, records); !saved) {
    warn(tr("Save frames"), QString::fromStdString(saved.error().message));
    return false;
  }
  showStatus(tr("%1 frames saved to %2").arg(tables_.FrameCount).arg(path), path);
  return true;
}

bool Form1::saveChart(const QString& path) {
  if (const Result<> saved = chartView_->save(path); !saved) {
    warn(tr("Save chart"), QString::fromStdString(saved.error().message));
    return false;
  }
  return true;
}

void Form1::copyFrame() {
  const int n = statusBar_->selector()->value();
  if (n < 1 || n > tables_.FrameCount) return;
  const std::string block = frameRecords(RecordFormat::Text, n, n, /*withHeader=*/false);
  QApplication::clipboard()->setText(QString::fromStdString(block));
  showStatus(tr("Frame %1 copied").arg(n));
}

void Form1::copyChart() {
  chartView_->copy();
}

std::string Form1::frameRecords(RecordFormat format, int first, int last, bool withHeader) {
  RecordOptions options{.withHeader = withHeader, .withFlags = scanMode() == ScanMode::Pass};
  // Only the text format shows a full time, and a stamp's date only when the user gave it: output
  // that took today's date would change with the day it is written.
  if (format == RecordFormat::Text && session_.passDateChosen())
    options.fullTimes = session_.fullTimes();
  return FrameRecords(tables_, format, first, last, options);
}

ScanMode Form1::scanMode() const {
  return session_.scanMode();
}

UtcDate Form1::passDate() const {
  return session_.passDate();
}

void Form1::setPassDate(UtcDate date) {
  session_.setPassDate(date);
  showStatus(tr("Pass date %1 (UTC)").arg(ToQDate(date).toString(Qt::ISODate)));
}

void Form1::setDialogs(Dialogs* dialogs) {
  dialogs_ = dialogs != nullptr ? dialogs : &widgetDialogs_;
}

void Form1::setSurroundings(WindowSurroundings surroundings) {
  surroundings_ = std::move(surroundings);
  session_.setToday(surroundings_.todayUtc ? surroundings_.todayUtc : [] { return TodayUtc(); });
}

void Form1::choosePassDate() {
  const QDate current = ToQDate(passDate());
  const std::optional<QDate> date = dialogs_->passDate(this, current);
  if (date && date->isValid()) setPassDate(ToUtcDate(*date));
}

QString Form1::frameTimeText(int n) {
  if (n < 1 || n > tables_.FrameCount) return {};
  QString tip;
  if (const std::optional<UtcTime>& time = session_.fullTimes()[static_cast<std::size_t>(n - 1)])
    tip = QString::fromStdString(FullTimeText(*time));
  // What the scan says of the frame: repeat, marker damaged, decoder time, not hex.
  const FrameView frame = tables_.FrameTable[n];
  const std::string flags = FrameFlagsText(frame.Flags(), frame.Valid());
  if (!flags.empty())
    tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(flags);
  return tip;
}

void Form1::sharingToggled(bool on) {
  if (!on) {
    stopSharing();
    return;
  }
  const SharingSettings sharing = CheckSharing(settings_.sharing);
  if (!sharing.station) {
    {
      const QSignalBlocker quiet(shareAction_);
      shareAction_->setChecked(false);
    }
    warnNoStation(tr(kSharingTitle), sharing.problem);
    return;
  }
  startSharing(*sharing.station);
}

void Form1::warnNoStation(const QString& title, const QString& problem) {
  const QString text = tr("%1\n\nSet the station with Options › Station…, or correct %2.")
                           .arg(problem, stationFile());
  dialogs_->warn(this, title, text);
}

QString Form1::stationFile() const {
  return surroundings_.stationFile.isEmpty() ? settingsFile_ : surroundings_.stationFile;
}

void Form1::chooseLogToShare() {
  const QString title = tr("Share frames of this log");
  const SharingSettings sharing = CheckSharing(settings_.sharing);
  if (!sharing.station) {
    warnNoStation(title, sharing.problem);
    return;
  }
  // Frames that can be shared whatever the date: a valid payload, not a repeat, with a stamp.
  const std::vector<std::optional<UtcTime>>& times = session_.fullTimes();
  int count = 0;
  for (int n = 1; n <= tables_.FrameCount; ++n) {
    const FrameView frame = tables_.FrameTable[n];
    std::string payload(frame.Payload());
    for (char& c : payload) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (times[static_cast<std::size_t>(n - 1)] && !(frame.Flags() & kRepeat) &&
        IsSharedPayload(payload))
      ++count;
  }
  if (count == 0) {
    showStatus(tr("No frame of this log can be shared: none has a valid payload and a time"));
    return;
  }
  const QDate offered = ToQDate(passDate());
  const QString server = sharing.station->serverUrl.toString();
  const std::optional<QDate> date = dialogs_->confirmShareLog(this, count, offered, server);
  if (!date || !date->isValid()) return;
  if (*date != offered) setPassDate(ToUtcDate(*date));
  if (sharing_ == nullptr) startSharing(*sharing.station);
  submitToSharing(1, tables_.FrameCount);
}

void Form1::chooseStation() {
  std::optional<SharingKeys> keys = dialogs_->station(this, settings_.sharing);
  if (!keys) return;
  const QString path = stationFile();
  const Result<> written =
      WriteSettingsKeys(path, {
                                  {"CALLSIGN", keys->callsign.value_or(QByteArray())},
                                  {"LATITUDE", keys->latitude.value_or(QByteArray())},
                                  {"LONGITUDE", keys->longitude.value_or(QByteArray())},
                                  {"NORAD_ID", keys->noradId.value_or(QByteArray())},
                                  {"SIDS_URL", keys->sidsUrl.value_or(QByteArray(kDefaultSidsUrl))},
                              });
  if (!written) {
    warn(tr("Station"), QString::fromStdString(written.error().message));
    return;
  }
  keys->share = settings_.sharing.share;
  if (!keys->sidsUrl) keys->sidsUrl = QByteArray(kDefaultSidsUrl);
  settings_.sharing = *keys;
  // In effect at once: a running service starts again with the new station.
  const SharingSettings sharing = CheckSharing(settings_.sharing);
  if (sharing_ != nullptr && sharing.station) startSharing(*sharing.station);
  showStatus(tr("Station saved in %1").arg(path), path);
}

void Form1::showSharingStatus() {
  SharingStatusSource source;
  std::shared_ptr<ShareStore> store;
  if (sharing_ != nullptr) {
    source.unsentFrames = [this] {
      return sharing_ ? sharing_->unsentFrames() : std::vector<StoredFrame>();
    };
    source.retryNow = [this](std::span<const std::int64_t> ids) {
      if (sharing_) sharing_->retryNow(ids);
    };
    source.forget = [this](std::span<const std::int64_t> ids) {
      if (sharing_) sharing_->forget(ids);
    };
  } else {
    // Sharing is off: the store alone; a frame set to retry goes with the next service.
    store = std::make_shared<ShareStore>(surroundings_.sharingStoreFolder.isEmpty()
                                             ? DefaultShareFolder()
                                             : surroundings_.sharingStoreFolder);
    source.unsentFrames = [store] { return store->unsentFrames(); };
    // What the service would report of a store it cannot write, the status line says here.
    const auto report = [this](const Result<>& written) {
      if (!written) showStatus(QString::fromStdString(written.error().message));
    };
    source.retryNow = [store, report](std::span<const std::int64_t> ids) {
      report(store->retryNow(ids));
    };
    source.forget = [store, report](std::span<const std::int64_t> ids) {
      report(store->forget(ids));
    };
  }
  SharingStatusDialog dialog(std::move(source), this);
  dialog.exec();
  if (sharing_ != nullptr) showSharingCounters(sharing_->counters());
}

void Form1::startSharing(const SharingStation& station) {
  stopSharing();
  SharingOptions options;
  options.storeFolder = surroundings_.sharingStoreFolder;
  sharing_ = new SharingService(station, options, this);
  connect(sharing_, &SharingService::countersChanged, this, &Form1::showSharingCounters);
  connect(sharing_, &SharingService::frameRejected, this,
          [this](const QString& key, const QString& reason) {
            showStatus(tr("The server refused frame %1: %2").arg(key, reason));
          });
  connect(sharing_, &SharingService::storeError, this,
          [this](const Error& error) { showStatus(QString::fromStdString(error.message)); });
  connect(sharing_, &SharingService::warning, this,
          [this](const QString& message) { showStatus(message); });
  sharing_->start();
}

void Form1::stopSharing() {
  // Queued frames stay on disk: the next start of either program sends them.
  delete sharing_;
  sharing_ = nullptr;
  sharingStatus_.clear();
}

void Form1::submitToSharing(int first, int last) {
  if (sharing_ == nullptr) return;
  const std::vector<std::optional<UtcTime>>& times = session_.fullTimes();
  std::vector<ShareFrame> frames;
  last = std::min(last, tables_.FrameCount);
  frames.reserve(static_cast<std::size_t>(std::max(last - first + 1, 0)));
  for (int n = std::max(first, 1); n <= last; ++n) {
    const FrameView frame = tables_.FrameTable[n];
    frames.push_back({std::string(frame.Payload()), times[static_cast<std::size_t>(n - 1)],
                      (frame.Flags() & kRepeat) != 0});
  }
  sharing_->submit(frames);
}

void Form1::showSharingCounters(const SharingCounters& counters) {
  // Only news: the same counts again would hide another status for nothing.
  const QString text = SharingStatusText(counters);
  if (text == sharingStatus_) return;
  sharingStatus_ = text;
  showStatus(text);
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
