// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/form1.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <memory>

#include "decode/beacon_scanner.h"
#include "present/chart_points.h"
#include "present/value_text.h"
#include "sharing/sharing_service.h"
#include "ui/chart_file.h"
#include "ui/frame_records.h"
#include "ui/frame_selector.h"
#include "ui/frame_time_ticker.h"
#include "ui/info_window.h"
#include "ui/input_box.h"
#include "ui/look.h"
#include "ui/sharing_dialogs.h"

namespace brx1::ui {
namespace {

// Every part of the window and its objectName: the name the window's first layout gave it, by
// which tests and tools find it. The parts of a channel row add "_<channel>" ("Text1_4").
enum class Part {
  ClientArea,
  InputBox,
  TelemetryPanel,
  ChannelOption,
  ValueBox,
  UnitLabel,
  ChartFrame,
  Chart,
  ScreenshotButton,
  StatusLine,
  FrameCounter,
  FrameSelector,
  CaptureBuffer,
  FileMenu,
  ExitAction,
  InfoAction,
  OpenAction,
  FollowAction,
  StopFollowingAction,
  SaveFramesAction,
  CopyFrameAction,
  SaveChartAction,
  CopyChartAction,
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
    {Part::TelemetryPanel, "Frame2"},
    {Part::ChannelOption, "Option1"},
    {Part::ValueBox, "Text1"},
    {Part::UnitLabel, "Label2"},
    {Part::ChartFrame, "Frame1"},
    {Part::Chart, "MSChart1"},
    {Part::ScreenshotButton, "Command1"},
    {Part::StatusLine, "Label1"},
    {Part::FrameCounter, "Text2"},
    {Part::FrameSelector, "HScroll1"},
    {Part::CaptureBuffer, "Picture2"},
    {Part::FileMenu, "MnuFile"},
    {Part::ExitAction, "MenuFileExit"},
    {Part::InfoAction, "MnuInfo"},
    {Part::OpenAction, "MenuFileOpen"},
    {Part::FollowAction, "MenuFileFollow"},
    {Part::StopFollowingAction, "MenuFileStopFollowing"},
    {Part::SaveFramesAction, "MenuFileSaveFrames"},
    {Part::CopyFrameAction, "MenuCopyFrame"},
    {Part::SaveChartAction, "MenuChartSave"},
    {Part::CopyChartAction, "MenuChartCopy"},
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

template <class Object>
Object* Named(Object* object, Part part, int channel) {
  object->setObjectName(
      QStringLiteral("%1_%2")
          .arg(QLatin1String(kPartNames[static_cast<std::size_t>(part)].objectName))
          .arg(channel));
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
constexpr Place kChartPlace{120, 240, 8055, 3975};  // inside the chart frame
constexpr Place kScreenshotButtonPlace{120, 7920, 495, 255};
// The status line takes the room up to the frame counter, which is as wide as its text, right
// aligned against the selector: a long path needs the room more than "#3 / 12" does.
constexpr Place kStatusLinePlace{720, 7920, 6390, 255};
constexpr Place kFrameCounterPlace{6600, 7920, 615, 285};
constexpr int kStatusGap = 120;  // between the status line and the counter
constexpr Place kFrameSelectorPlace{7320, 7920, 1095, 375};
constexpr Place kCaptureBufferPlace{8760, 240, 855, 495};

// The telemetry panel holds two columns of six channel rows: an option button with the channel's
// name, its value box and, where the channel table asks for it, the unit beside the box.
//
// Rows are 255 twips apart and every control of a row is that high, so that neighbouring value
// boxes do not overlap.
struct Column {
  int selectorLeft;
  int boxLeft;
};
constexpr Column kLeftColumn{120, 2040};
constexpr Column kRightColumn{4200, 5940};
// Up to the value box: room for "overcurr outbreak".
constexpr int kRightSelectorWidth = kRightColumn.boxLeft - kRightColumn.selectorLeft - 15;

struct ChannelRow {
  int channel;
  Column column;
  int row;  // 0 to 5, from the top
  int selectorWidth;
};

// In creation order, which is the order Tab moves through them.
constexpr std::array<ChannelRow, kChannelsInUse> kChannelRows = {{
    {0, kLeftColumn, 0, 1695},
    {1, kLeftColumn, 1, 1815},
    {2, kLeftColumn, 2, 1815},
    {3, kLeftColumn, 3, 1815},
    {4, kLeftColumn, 4, 1455},
    {5, kLeftColumn, 5, 1455},
    {10, kRightColumn, 0, kRightSelectorWidth},
    {9, kRightColumn, 1, kRightSelectorWidth},
    {11, kRightColumn, 2, kRightSelectorWidth},
    {6, kRightColumn, 3, kRightSelectorWidth},
    {7, kRightColumn, 4, kRightSelectorWidth},
    {8, kRightColumn, 5, kRightSelectorWidth},
}};

constexpr int kRowHeight = 255;
constexpr int kUnitGap = 75;  // between a value box and its unit
constexpr int kUnitWidth = 375;

constexpr int RowTop(int row) {
  return 330 + row * kRowHeight;
}

// A value box is wide enough for the widest text of its kind: the longest status word, a count
// up to 255, "16777215 (97d 02:10:08)", and two decimals after up to four digits ("4015.74").
constexpr int ValueBoxWidth(TextKind kind) {
  switch (kind) {
    case TextKind::StatusWord:
      return 1695;
    case TextKind::Count:
      return 495;
    case TextKind::Timer:
      return 2280;
    case TextKind::TwoDecimals:
      return 810;
  }
  return 0;
}

const QColor kChartLineColour(0, 0, 160);
constexpr double kMarkerSize = 5;
constexpr double kMinPixelsBetweenMarkers = 4;

void SetPlace(const QWidget& window, QWidget* widget, const Place& p) {
  widget->setGeometry(TwipsRect(window, p.left, p.top, p.width, p.height));
}

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

// `text` as it fits in `width` pixels: when it is too long, the path it names (if it names one) is
// shortened in its middle, so that the start of the path, the file's name and the words after it
// stay readable ("/home/…/brx1_13122026.png converted and saved"); otherwise the text itself.
QString ElidedStatus(const QFontMetrics& metrics, int width, const QString& text,
                     const QString& path) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  const qsizetype at = path.isEmpty() ? -1 : text.indexOf(path);
  if (at < 0) return metrics.elidedText(text, Qt::ElideMiddle, width);
  const QString before = text.left(at);
  const QString after = text.mid(at + path.size());
  const int room = width - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after);
  return before + metrics.elidedText(path, Qt::ElideMiddle, std::max(room, 0)) + after;
}

constexpr char kLogFilters[] = "Decoder logs (*.txt *.log);;All files (*)";
constexpr char kFramesFilters[] = "CSV (*.csv);;JSON lines (*.jsonl);;Text (*.txt)";
constexpr char kChartFilters[] = "PNG image (*.png);;PDF document (*.pdf);;SVG drawing (*.svg)";
constexpr char kSharingTitle[] = "Share new frames";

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

// "2026-12-13 12:34 UTC"
QString FullTimeText(UtcTime time) {
  const UtcDate day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::hh_mm_ss clock(time - day);
  return QStringLiteral("%1 %2:%3 UTC")
      .arg(ToQDate(day).toString(Qt::ISODate))
      .arg(clock.hours().count(), 2, 10, QLatin1Char('0'))
      .arg(clock.minutes().count(), 2, 10, QLatin1Char('0'));
}

// The pass date dialog: a date and OK or Cancel.
std::optional<QDate> AskPassDate(QWidget* parent, const QDate& current) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Pass date (UTC)"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QLabel(
      QStringLiteral("The UTC date of the pass's first beacon. Frames whose decoder printed no "
                     "date of its own take it; a pass past midnight goes on to the next day."),
      &dialog);
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* edit = new QDateEdit(current, &dialog);
  edit->setObjectName(QStringLiteral("PassDateEdit"));
  edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  edit->setCalendarPopup(true);
  layout->addWidget(edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return edit->date();
}

// Reading a log shows a busy cursor, and a progress dialog once it takes longer than this.
constexpr int kProgressAfterMilliseconds = 500;

// The busy cursor while the window works on a log, in place of a dialog that shows progress.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// The save dialog, which adds the extension of the chosen filter ("CSV (*.csv)") to a name
// typed without one: the extension chooses the format.
QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& filters) {
  QFileDialog dialog(parent, caption, QString(), filters);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  auto useExtensionOf = [&dialog](const QString& filter) {
    const qsizetype star = filter.indexOf(QLatin1String("*."));
    dialog.setDefaultSuffix(
        star < 0 ? QString() : filter.mid(star + 2).section(u')', 0, 0).section(u' ', 0, 0));
  };
  useExtensionOf(dialog.selectedNameFilter());
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, useExtensionOf);
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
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
  // Log files dropped anywhere on the window are opened.
  setAcceptDrops(true);
  // The session's news: a whole parse refreshes everything, appended frames only what they
  // change; appended bytes are shown as they come.
  connect(&session_, &PassSession::reset, this, &Form1::refresh);
  connect(&session_, &PassSession::framesAppended, this, &Form1::framesAppended);
  connect(&session_, &PassSession::textAppended, inputBox_, &InputBox::showAppended);
  connect(&session_, &PassSession::liveEnded, this, [this](const QString& error) {
    const QString name = liveName_;
    endLive();
    showStatus(error.isEmpty() ? QStringLiteral("%1 ended").arg(name)
                               : QStringLiteral("%1 failed: %2").arg(name, error));
  });
  inputBox_->setBytes(&session_.text());
  conversion_ = new ScreenshotConversion(this);
  connect(conversion_, &ScreenshotConversion::finished, this,
          [this](bool converted, const QString& statusText) {
            showStatus(statusText,
                       converted ? ConvertedFileName(convertingBitmap_) : convertingBitmap_);
            screenshotButton_->setEnabled(true);
          });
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
      {&openAction_, Part::OpenAction, "&Open log…", "Ctrl+O", &Form1::chooseLogToOpen},
      {&followAction_, Part::FollowAction, "&Follow log…", "", &Form1::chooseLogToFollow},
      {&stopFollowingAction_, Part::StopFollowingAction, "S&top following", "",
       &Form1::stopFollowing},
      {&saveFramesAction_, Part::SaveFramesAction, "&Save frames…", "Ctrl+S",
       &Form1::chooseFramesFile},
      {&shareLogAction_, Part::ShareLogAction, "Share frames of this &log…", "",
       &Form1::chooseLogToShare},
      {&sharingStatusAction_, Part::SharingStatusAction, "Sharing st&atus…", "",
       &Form1::showSharingStatus},
      {&stationAction_, Part::StationAction, "S&tation…", "", &Form1::chooseStation},
      {&exitAction_, Part::ExitAction, "E&xit", "Ctrl+Q", &Form1::exitProgram},
      {&copyFrameAction_, Part::CopyFrameAction, "Copy &frame", "Ctrl+Shift+C", &Form1::copyFrame},
      {&saveChartAction_, Part::SaveChartAction, "&Save chart as…", "", &Form1::chooseChartFile},
      {&copyChartAction_, Part::CopyChartAction, "&Copy chart", "", &Form1::copyChart},
  };
  for (const MenuActionEntry& entry : actions) {
    QAction* action = Named(new QAction(QString::fromUtf8(entry.text), this), entry.part);
    action->setShortcut(QKeySequence(QLatin1String(entry.keys)));
    connect(action, &QAction::triggered, this, entry.handler);
    *entry.action = action;
  }
  // Copy frame belongs to the value boxes' menus; its keys work anywhere in the window.
  addAction(copyFrameAction_);

  // The menu bar, menu by menu, left to right; nullptr separates groups of a menu. Further menus
  // go between File and Info.
  menuBar()->setFont(SansFont(8.25));  // the desktop's usual small font, not the window's bold one
  fileMenu_ = Named(menuBar()->addMenu("&File"), Part::FileMenu);
  Named(fileMenu_->menuAction(), Part::FileMenu);
  for (QAction* action :
       std::initializer_list<QAction*>{openAction_, followAction_, stopFollowingAction_, nullptr,
                                       saveFramesAction_, shareLogAction_, nullptr, exitAction_}) {
    if (action != nullptr)
      fileMenu_->addAction(action);
    else
      fileMenu_->addSeparator();
  }
  // Options: how the input is read, sharing, and the date the frames' times fall on.
  optionsMenu_ = Named(menuBar()->addMenu("&Options"), Part::OptionsMenu);
  Named(optionsMenu_->menuAction(), Part::OptionsMenu);
  passScanAction_ =
      Named(optionsMenu_->addAction("Find every beacon on a &line (whole-pass decoder output)"),
            Part::PassScanAction);
  passScanAction_->setCheckable(true);
  // Some Morse decoders print a whole pass as one line: only the pass scan finds its frames.
  connect(passScanAction_, &QAction::toggled, this,
          [this](bool pass) { session_.setScanMode(pass ? ScanMode::Pass : ScanMode::Line); });
  shareAction_ = Named(optionsMenu_->addAction("&Share new frames"), Part::ShareAction);
  shareAction_->setCheckable(true);
  connect(shareAction_, &QAction::toggled, this, &Form1::sharingToggled);
  optionsMenu_->addAction(sharingStatusAction_);
  optionsMenu_->addAction(stationAction_);
  optionsMenu_->addSeparator();
  passDateAction_ = Named(optionsMenu_->addAction("&Pass date (UTC)…"), Part::PassDateAction);
  connect(passDateAction_, &QAction::triggered, this, &Form1::choosePassDate);
  // A menu title without items, which acts when clicked.
  infoAction_ = Named(menuBar()->addAction("&Info"), Part::InfoAction);
  connect(infoAction_, &QAction::triggered, this, &Form1::showInfo);
  stopFollowingAction_->setEnabled(false);
}

void Form1::buildContextMenus() {
  // The value boxes keep their standard entries (copy the box's text, select all) and offer the
  // whole frame beside them.
  for (QLineEdit* box : valueBoxes_) {
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(box, &QWidget::customContextMenuRequested, this, [this, box](const QPoint& at) {
      const std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
      menu->addSeparator();
      menu->addAction(copyFrameAction_);
      menu->exec(box->mapToGlobal(at));
    });
  }
  chart_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(chart_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu;
    menu.addActions({saveChartAction_, copyChartAction_});
    menu.exec(chart_->mapToGlobal(at));
  });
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
  inputBox_->setAccessibleName("Morse decoder output");
  inputBox_->setPlaceholderText(QString::fromUtf8(
      "Paste your Morse decoder's output here, open a log (Ctrl+O) or follow one…"));
  // Opened once the drop is over: a message box inside the drop would hold up the program the
  // file was dragged from.
  connect(inputBox_, &InputBox::fileDropped, this, &Form1::openLog, Qt::QueuedConnection);
}

void Form1::buildTelemetryPanel() {
  telemetryPanel_ = Named(new QGroupBox("Telemetry", clientArea_), Part::TelemetryPanel);
  SetPlace(*this, telemetryPanel_, kTelemetryPanelPlace);
  telemetryPanel_->setFont(SansFont(8.25, true));
  const QFont small = SansFont(8.25);
  for (const ChannelRow& row : kChannelRows) {
    const int c = row.channel;
    const ChannelEntry& entry = kChannels[static_cast<std::size_t>(c)];
    const int top = RowTop(row.row);
    const int boxWidth = ValueBoxWidth(entry.text);

    auto* option = Named(new QRadioButton(telemetryPanel_), Part::ChannelOption, c);
    option->setFont(small);
    option->setGeometry(
        TwipsRect(*this, row.column.selectorLeft, top, row.selectorWidth, kRowHeight));
    connect(option, &QRadioButton::clicked, this, [this, c] { SelectChannel(c); });
    // Read out by name, without the blanks that line the captions up.
    const QString name = QString::fromUtf8(WithoutTrailingBlanks(entry.name));
    option->setAccessibleName(name);
    channelOptions_[c] = option;

    auto* box = Named(new QLineEdit(telemetryPanel_), Part::ValueBox, c);
    box->setFont(small);
    box->setReadOnly(true);
    box->setGeometry(TwipsRect(*this, row.column.boxLeft, top, boxWidth, kRowHeight));
    SetColour(box, QPalette::Base, kValueBoxColour);
    box->setAccessibleName(name);
    valueBoxes_[c] = box;

    if (entry.unitLabel) {
      auto* unit = Named(new QLabel(telemetryPanel_), Part::UnitLabel, c);
      unit->setFont(small);
      unit->setGeometry(
          TwipsRect(*this, row.column.boxLeft + boxWidth + kUnitGap, top, kUnitWidth, kRowHeight));
      unitLabels_[c] = unit;
    }
  }
}

void Form1::buildChart() {
  chartFrame_ = Named(new QGroupBox(clientArea_), Part::ChartFrame);
  SetPlace(*this, chartFrame_, kChartFramePlace);
  chart_ = Named(new QCustomPlot(chartFrame_), Part::Chart);
  SetPlace(*this, chart_, kChartPlace);
  chart_->setToolTip("graphical value");

  graph_ = chart_->addGraph();
  graph_->setLineStyle(QCPGraph::lsLine);
  graph_->setPen(QPen(kChartLineColour, 0));  // cosmetic: one pixel wide at any zoom
  auto ticker = QSharedPointer<FrameTimeTicker>::create(chart_->xAxis);
  ticker_ = ticker.data();
  chart_->xAxis->setTicker(ticker);
  const QFont tickFont = SansFont(8.25);
  chart_->xAxis->setTickLabelFont(tickFont);
  chart_->yAxis->setTickLabelFont(tickFont);
  chart_->xAxis->setRange(0.5, 1.5);
  // The user zooms and pans the time axis with the wheel and the mouse; a double click shows
  // all frames again.
  chart_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  chart_->axisRect()->setRangeDrag(Qt::Horizontal);
  chart_->axisRect()->setRangeZoom(Qt::Horizontal);
  chart_->setNoAntialiasingOnDrag(true);
  connect(chart_, &QCustomPlot::mouseDoubleClick, this, &Form1::showAllFrames);
  connect(chart_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
          &Form1::updatePointMarkers);
}

void Form1::buildBottomBar() {
  const QFont small = SansFont(8.25);
  screenshotButton_ = Named(new QPushButton("S", clientArea_), Part::ScreenshotButton);
  SetPlace(*this, screenshotButton_, kScreenshotButtonPlace);
  screenshotButton_->setFont(small);
  screenshotButton_->setAccessibleName("Save screenshot");
  connect(screenshotButton_, &QPushButton::clicked, this, &Form1::captureScreenshot);

  statusLine_ = Named(new QLabel(clientArea_), Part::StatusLine);
  SetPlace(*this, statusLine_, kStatusLinePlace);
  statusLine_->setFont(small);
  SetColour(statusLine_, QPalette::WindowText, kStatusTextColour);

  frameCounter_ = Named(new QLineEdit(clientArea_), Part::FrameCounter);
  SetPlace(*this, frameCounter_, kFrameCounterPlace);
  frameCounter_->setFont(small);
  frameCounter_->setFrame(false);
  frameCounter_->setReadOnly(true);
  frameCounter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);  // next to the selector
  frameCounter_->setFocusPolicy(Qt::ClickFocus);  // the selector beside it is the tab stop
  frameCounter_->setAccessibleName("Frame counter");
  frameCounter_->installEventFilter(this);  // its tool tip: the frame's full time
  SetColour(frameCounter_, QPalette::Base, palette().color(QPalette::Button));
  SetColour(frameCounter_, QPalette::Text, palette().color(QPalette::WindowText));

  frameSelector_ = Named(new FrameSelector(clientArea_), Part::FrameSelector);
  SetPlace(*this, frameSelector_, kFrameSelectorPlace);
  frameSelector_->setRange(1, 1);
  frameSelector_->setValue(1);
  frameSelector_->setSingleStep(1);
  frameSelector_->setPageStep(1);
  frameSelector_->setEnabled(false);
  frameSelector_->setAccessibleName("Frame");
  connect(frameSelector_, &QScrollBar::valueChanged, this, &Form1::frameSelected);
}

void Form1::buildCaptureBuffer() {
  captureBuffer_ = Named(new QLabel(clientArea_), Part::CaptureBuffer);
  SetPlace(*this, captureBuffer_, kCaptureBufferPlace);
}

void Form1::load() {
  session_.initChannels();
  for (int c = 0; c < kChannelsInUse; ++c) {
    channelOptions_[c]->setText(QString::fromStdString(tables_.ChannelTable[c].Name));
    if (unitLabels_[c] != nullptr)
      unitLabels_[c]->setText(QString::fromStdString(tables_.ChannelTable[c].Unit));
  }
  // The settings: conf.ini beside the program or in the user's folder, or the defaults.
  const SettingsPlaces places = SystemSettingsPlaces();
  settingsFile_ = ConfigPath(places);
  applySettings(LoadSettings(places));
  // The capture buffer is never shown; resizing keeps it the size of the client area.
  captureBuffer_->setVisible(false);
  layOutStatusAndCounter();
}

void Form1::applySettings(const Settings& settings) {
  settings_ = settings;
  screenshotButton_->setVisible(settings_.screenshotButtonVisible);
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

  const BitmapStep bitmap =
      SaveScreenshotBitmap(picture.toImage(), settings_.imagePath, settings_.imagePathDecodable,
                           screenshotHooks_.today());
  showStatus(bitmap.statusText, bitmap.bitmapFile);
  std::optional<ScreenshotMessage> message = bitmap.message;
  if (bitmap.saved) {
    const QString converter = screenshotHooks_.converter
                                  ? screenshotHooks_.converter()
                                  : FindConverter(QCoreApplication::applicationDirPath());
    // While the converter runs the button is disabled, so two clicks never race on one file.
    if (conversion_->start(converter, bitmap.bitmapFile)) {
      convertingBitmap_ = bitmap.bitmapFile;
      showStatus(ScreenshotConversion::runningText(bitmap.bitmapFile), bitmap.bitmapFile);
      screenshotButton_->setEnabled(false);
    } else {
      message = ConverterNotFoundMessage();
    }
  }
  if (!message) return;
  if (screenshotHooks_.showMessage) {
    screenshotHooks_.showMessage(this, *message);
    return;
  }
  QMessageBox box(message->icon == ScreenshotMessage::Icon::Information ? QMessageBox::Information
                                                                        : QMessageBox::Warning,
                  message->title, message->text, QMessageBox::Ok, this);
  box.exec();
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
  frameCounter_->setText(
      QStringLiteral("#%1 / %2").arg(frameSelector_->value()).arg(tables_.FrameCount));
  layOutStatusAndCounter();
}

void Form1::layOutStatusAndCounter() {
  // QLineEdit keeps a few pixels around its text; the counter has no frame of its own.
  constexpr int kTextMargins = 8;
  const QRect least = TwipsRect(*this, kFrameCounterPlace.left, kFrameCounterPlace.top,
                                kFrameCounterPlace.width, kFrameCounterPlace.height);
  const int width = std::max(
      least.width(),
      frameCounter_->fontMetrics().horizontalAdvance(frameCounter_->text()) + kTextMargins);
  QRect counter = least;
  counter.setLeft(least.right() + 1 - width);
  frameCounter_->setGeometry(counter);
  QRect status = TwipsRect(*this, kStatusLinePlace.left, kStatusLinePlace.top,
                           kStatusLinePlace.width, kStatusLinePlace.height);
  status.setRight(counter.left() - TwipsRect(*this, 0, 0, kStatusGap, 0).width() - 1);
  statusLine_->setGeometry(status);
  showStatus(statusText_, statusPath_);
}

void Form1::showStatus(const QString& text, const QString& path) {
  statusText_ = text;
  statusPath_ = path;
  statusLine_->setText(
      ElidedStatus(statusLine_->fontMetrics(), statusLine_->contentsRect().width(), text, path));
  statusLine_->setToolTip(statusLine_->text() == text ? QString() : text);
}

void Form1::refresh() {
  ++framesVersion_;
  frameSelector_->setEnabled(true);
  writeCounter();
  // A position outside the new range is moved to its nearest end, which runs frame navigation
  // from inside this handler. Without frames the range is 0 to 0, so the counter reads "#0 / 0".
  const int count = tables_.FrameCount;
  frameSelector_->setRange(count > 0 ? 1 : 0, count);
  ShowFrame(frameSelector_->value());
  channelOptions_[kDefaultChartChannel]->setChecked(true);
  SelectChannel(kDefaultChartChannel);
  ShowChannelChart(kDefaultChartChannel);
  updateFrameActions();
  // An edit, an opened log or a new pass scan: what the input holds now is not new.
  liveFramesSeen_ = tables_.FrameCount;
}

void Form1::framesAppended(int first) {
  // Appended frames are no edit of the user's: the charted channel and a zoomed chart's range
  // stay, and a selector on the last frame moves on to the newest (a live user waits for it);
  // anywhere else it stays where the user put it.
  const int before = frameSelector_->maximum();
  const bool onLastFrame = before > 0 && frameSelector_->value() == before;
  const bool showedAll = showsAllFrames();
  ++framesVersion_;
  frameSelector_->setEnabled(true);
  const int count = tables_.FrameCount;
  {
    // The position is settled below, with one run of frame navigation.
    const QSignalBlocker quiet(frameSelector_);
    frameSelector_->setRange(count > 0 ? 1 : 0, count);
    if (onLastFrame) frameSelector_->setValue(count);
  }
  frameSelected(frameSelector_->value());
  appendChartPoints(first);
  if (showedAll)
    showAllFrames();
  else
    chart_->replot(QCustomPlot::rpQueuedReplot);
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
}

void Form1::SelectChannel(int i) {
  for (QLineEdit* box : valueBoxes_) SetColour(box, QPalette::Base, kValueBoxColour);
  if (i < 0 || i >= kChannelsInUse) return;
  SetColour(valueBoxes_[i], QPalette::Base, kHighlightColour);
  // The option buttons form one group, so selecting one deselects the others.
  channelOptions_[i]->setChecked(true);
  ShowChannelChart(i);
}

void Form1::ShowFrame(int n) {
  const bool exists = tables_.FrameTable.contains(n);
  const std::string separator = QLocale().decimalPoint().toStdString();
  for (int c = 0; c < kChannelsInUse; ++c) {
    QLineEdit* box = valueBoxes_[c];
    if (!exists) {
      box->clear();
      continue;
    }
    // A mode or cause without a word shows its number, as the text format does: keeping the
    // box's text would show another frame's status.
    box->setText(QString::fromStdString(
        ChannelValueTextOrNumber(c, tables_.FrameTable[n].Value(c), separator)));
    box->setCursorPosition(0);  // show the start of a text that does not fit
  }
}

void Form1::ShowChannelChart(int c) {
  // A refresh charts channel 4 twice in a row, inside SelectChannel and on its own; the second
  // finds the points of these frames in place.
  if (c != chartedChannel_ || framesVersion_ != chartedVersion_) fillChart(c);
  if (c >= 0 && c < kChannelSlots) chartFrame_->setTitle(chartCaption_);
  showAllFrames();
}

void Form1::fillChart(int c) {
  QVector<QCPGraphData> points;
  points.reserve(std::max(tables_.FrameCount, 0));
  // The value range is taken here, in the pass that fills the points, for showAllFrames.
  chartLowest_ = std::numeric_limits<double>::infinity();
  chartHighest_ = -std::numeric_limits<double>::infinity();
  ForEachChartPoint(tables_, c, [&](int frame, double value) {
    points.emplace_back(frame, value);
    if (std::isnan(value)) return;  // no reading: a gap, and no part of the range
    chartLowest_ = std::min(chartLowest_, value);
    chartHighest_ = std::max(chartHighest_, value);
  });
  graph_->data()->set(points, /*alreadySorted=*/true);
  ticker_->setFrames(static_cast<int>(points.size()), [this](int frame) {
    const std::string_view label = FrameTimeLabel(tables_, frame);
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
  });
  chartCaption_ = c >= 0 && c < kChannelSlots
                      ? QString::fromStdString(ChannelCaption(tables_.ChannelTable[c]))
                      : QString();
  chartedChannel_ = c;
  chartedVersion_ = framesVersion_;
}

void Form1::appendChartPoints(int first) {
  if (chartedChannel_ < 0 || chartedChannel_ >= kChannelSlots) return;
  // Frames from `first` on are new or written again; those before keep their points.
  graph_->data()->removeAfter(first - 0.5);
  QVector<QCPGraphData> points;
  for (int n = first; n <= tables_.FrameCount; ++n) {
    const double value = tables_.FrameTable[n].Value(chartedChannel_);
    points.emplace_back(n, value);
    if (std::isnan(value)) continue;
    chartLowest_ = std::min(chartLowest_, value);
    chartHighest_ = std::max(chartHighest_, value);
  }
  graph_->data()->add(points, /*alreadySorted=*/true);
  ticker_->setFrames(graph_->dataCount(), [this](int frame) {
    const std::string_view label = FrameTimeLabel(tables_, frame);
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
  });
  chartedVersion_ = framesVersion_;
}

bool Form1::showsAllFrames() const {
  const QCPRange range = chart_->xAxis->range();
  return range.lower <= 0.5 && range.upper >= std::max(graph_->dataCount(), 1) + 0.5;
}

void Form1::showAllFrames() {
  const int frames = graph_->dataCount();
  chart_->xAxis->setRange(0.5, std::max(frames, 1) + 0.5);
  // The range may be the one the axis had already (one frame after one frame), in which case
  // no range change reports it: look at the markers here.
  updatePointMarkers();
  const bool readings = chartLowest_ <= chartHighest_;
  if (readings) {
    // Keep the markers of the extreme values clear of the frame; a flat line gets a band of its
    // own.
    const double spread = chartHighest_ - chartLowest_;
    const double pad = spread > 0 ? spread * 0.08 : std::max(1.0, std::abs(chartLowest_) * 0.1);
    chart_->yAxis->setRange(chartLowest_ - pad, chartHighest_ + pad);
  }
  // Without a reading the value axis has no numbers to show; an earlier chart's would mislead.
  chart_->yAxis->setTickLabels(readings);
  // Parse and refresh charts twice; one queued replot draws the final state once.
  chart_->replot(QCustomPlot::rpQueuedReplot);
}

void Form1::updatePointMarkers() {
  // A marker on every frame while they stand apart; in a crowd they would only blot the line
  // (and drawing thousands of them makes every edit slow).
  const double pixelsPerFrame =
      AxisPixels(*chart_->xAxis) / std::max(chart_->xAxis->range().size(), 1e-9);
  const bool apart = pixelsPerFrame >= kMinPixelsBetweenMarkers;
  if (apart == !graph_->scatterStyle().isNone()) return;
  graph_->setScatterStyle(
      apart ? QCPScatterStyle(QCPScatterStyle::ssDisc, kChartLineColour, kMarkerSize)
            : QCPScatterStyle(QCPScatterStyle::ssNone));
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
  if (fileHooks_.warn)
    fileHooks_.warn(this, title, text);
  else
    QMessageBox::warning(this, title, text);
}

std::optional<Form1::ReadLog> Form1::readLog(const QString& path, const QString& title) {
  LogFile file(path);
  if (file.problem() != LogFile::Problem::None) {
    warn(title, LogProblemText(file.problem(), path, file.reason()));
    return std::nullopt;
  }
  if (file.size() > kLargeLogBytes) {
    const QString question =
        QStringLiteral(
            "%1 holds %2 MiB. The window keeps the whole log in its input box and decodes all of "
            "it again on every edit, which takes much memory and time.\n\nLoad it anyway?")
            .arg(path)
            .arg(file.size() >> 20);
    const bool agreed = fileHooks_.ask
                            ? fileHooks_.ask(this, title, question)
                            : QMessageBox::question(this, title, question) == QMessageBox::Yes;
    if (!agreed) return std::nullopt;
  }
  ReadLog log{{}, file.identity()};
  OddBytes odd;
  bool read = false;
  {
    const BusyCursor busy;
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProgressDialog> progress;
    read = file.readAll(log.bytes, [&](qint64 done) {
      if (progress == nullptr && clock.elapsed() > kProgressAfterMilliseconds) {
        progress = std::make_unique<QProgressDialog>(
            QStringLiteral("Reading %1 …").arg(QFileInfo(path).fileName()), "Cancel", 0, 1000,
            this);
        progress->setWindowTitle(title);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        QApplication::changeOverrideCursor(Qt::ArrowCursor);  // the dialog shows the work now
      }
      if (progress == nullptr) return true;
      progress->setValue(static_cast<int>(std::min<qint64>(999, done * 1000 / file.size())));
      return !progress->wasCanceled();
    });
    if (read) odd = CountOddBytes(log.bytes);
  }
  if (!read) {
    if (file.problem() != LogFile::Problem::Cancelled)
      warn(title, LogProblemText(file.problem(), path, file.reason()));
    return std::nullopt;
  }
  if (LooksBinary(odd, log.bytes.size())) {
    warn(title, QStringLiteral("%1 does not look like a Morse decoder's log: %2 % of its bytes are "
                               "control characters or not UTF-8 text. The input box is left as "
                               "it was.")
                    .arg(path)
                    .arg(OddBytesPercent(odd, log.bytes.size())));
    return std::nullopt;
  }
  return log;
}

bool Form1::openLog(const QString& path) {
  std::optional<ReadLog> log = readLog(path, QStringLiteral("Open log"));
  if (!log) return false;
  endLive();
  loadText(std::move(log->bytes));
  showStatus(QStringLiteral("%1 opened").arg(path), path);
  return true;
}

void Form1::loadText(QByteArray bytes) {
  const BusyCursor busy;
  session_.setText(std::move(bytes));
  inputBox_->showWhole();  // one change, which also clears the undo history
}

bool Form1::followLog(const QString& path) {
  const QString title = QStringLiteral("Follow log");
  // A log that the decoder has yet to write is waited for; what it holds once it is there is the
  // input.
  if (LogFile(path).problem() == LogFile::Problem::Missing) {
    endLive();
    loadText({});
    startLive(Live::Log, path);
    session_.followLog(path, {}, {});
    connectFollower();
    showStatus(QStringLiteral("Waiting for %1 to appear").arg(path), path);
    return true;
  }
  std::optional<ReadLog> log = readLog(path, title);
  if (!log) return false;
  endLive();
  loadText(log->bytes);
  startLive(Live::Log, path);
  session_.followLog(path, log->identity, log->bytes);
  connectFollower();
  showStatus(QStringLiteral("Following %1").arg(path), path);
  return true;
}

void Form1::connectFollower() {
  LogFollower* follower = session_.logFollower();
  connect(follower, &LogFollower::startedAnew, this, [this](LogFollower::StartReason reason) {
    // The box keeps what it shows, so nothing decoded is lost; the session starts the new text
    // on a line of its own.
    showStatus(QString::fromUtf8(StartedAnewText(reason)).arg(liveName_), liveName_);
  });
  connect(follower, &LogFollower::unavailable, this, [this](const QString& reason) {
    showStatus(
        reason.isEmpty()
            ? QStringLiteral("%1 is gone: waiting for it to come back").arg(liveName_)
            : QStringLiteral("%1 cannot be read (%2): waiting for it").arg(liveName_, reason),
        liveName_);
  });
}

void Form1::followStream(int fd, const QString& name) {
  endLive();
  startLive(Live::Stream, name);
  session_.followStream(fd);
  showStatus(QStringLiteral("Reading %1").arg(name));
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
  showStatus(file ? QStringLiteral("Stopped following %1").arg(name)
                  : QStringLiteral("Stopped reading %1").arg(name),
             file ? name : QString());
}

void Form1::shareAppendedFrames(int first, int last) {
  if (shareAction_->isChecked()) submitToSharing(first, last);
}

QString Form1::askLogFileName(const QString& caption) {
  return fileHooks_.openFileName
             ? fileHooks_.openFileName(this, caption, kLogFilters)
             : QFileDialog::getOpenFileName(this, caption, QString(), kLogFilters);
}

void Form1::chooseLogToOpen() {
  const QString path = askLogFileName(QStringLiteral("Open log"));
  if (!path.isEmpty()) openLog(path);
}

void Form1::chooseLogToFollow() {
  const QString path = askLogFileName(QStringLiteral("Follow log"));
  if (!path.isEmpty()) followLog(path);
}

void Form1::chooseFramesFile() {
  const QString caption = QStringLiteral("Save frames");
  const QString path = fileHooks_.saveFileName
                           ? fileHooks_.saveFileName(this, caption, kFramesFilters)
                           : AskSaveFileName(this, caption, kFramesFilters);
  if (!path.isEmpty()) saveFrames(path);
}

void Form1::chooseChartFile() {
  const QString caption = QStringLiteral("Save chart");
  const QString path = fileHooks_.saveFileName
                           ? fileHooks_.saveFileName(this, caption, kChartFilters)
                           : AskSaveFileName(this, caption, kChartFilters);
  if (!path.isEmpty()) saveChart(path);
}

bool Form1::saveFrames(const QString& path) {
  const std::string records =
      frameRecords(RecordFormatForFile(path), 1, tables_.FrameCount, /*withHeader=*/true);
  QSaveFile file(path);
  const auto size = static_cast<qint64>(records.size());
  if (!file.open(QIODevice::WriteOnly) || file.write(records.data(), size) != size ||
      !file.commit()) {
    warn(QStringLiteral("Save frames"),
         QStringLiteral("%1 cannot be written: %2.").arg(path, file.errorString()));
    return false;
  }
  showStatus(QStringLiteral("%1 frames saved to %2").arg(tables_.FrameCount).arg(path), path);
  return true;
}

bool Form1::saveChart(const QString& path) {
  if (!SaveChartFile(*chart_, path)) {
    warn(QStringLiteral("Save chart"), QStringLiteral("%1 cannot be written.").arg(path));
    return false;
  }
  showStatus(QStringLiteral("Chart saved to %1").arg(path), path);
  return true;
}

void Form1::copyFrame() {
  const int n = frameSelector_->value();
  if (n < 1 || n > tables_.FrameCount) return;
  const std::string block = frameRecords(RecordFormat::Text, n, n, /*withHeader=*/false);
  QApplication::clipboard()->setText(QString::fromStdString(block));
  showStatus(QStringLiteral("Frame %1 copied").arg(n));
}

void Form1::copyChart() {
  QApplication::clipboard()->setPixmap(chart_->toPixmap());
  showStatus(QStringLiteral("Chart copied"));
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
  showStatus(QStringLiteral("Pass date %1 (UTC)").arg(ToQDate(date).toString(Qt::ISODate)));
}

void Form1::setOptionHooks(OptionHooks hooks) {
  optionHooks_ = std::move(hooks);
  if (optionHooks_.todayUtc) session_.setToday(optionHooks_.todayUtc);
}

void Form1::choosePassDate() {
  const QDate current = ToQDate(passDate());
  const std::optional<QDate> date = optionHooks_.askPassDate
                                        ? optionHooks_.askPassDate(this, current)
                                        : AskPassDate(this, current);
  if (date && date->isValid()) setPassDate(ToUtcDate(*date));
}

void Form1::writeCounterToolTip() {
  const int n = frameSelector_->value();
  QString tip;
  if (n >= 1 && n <= tables_.FrameCount) {
    if (const std::optional<UtcTime>& time = session_.fullTimes()[static_cast<std::size_t>(n - 1)])
      tip = FullTimeText(*time);
  }
  frameCounter_->setToolTip(tip);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  // The counter's tool tip is written as it is about to show, so that a refresh does not work
  // out every frame's time for a tip that nobody may look at.
  if (watched == frameCounter_ && event->type() == QEvent::ToolTip) writeCounterToolTip();
  return QMainWindow::eventFilter(watched, event);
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
    warnNoStation(kSharingTitle, sharing.problem);
    return;
  }
  startSharing(*sharing.station);
}

void Form1::warnNoStation(const QString& title, const QString& problem) {
  const QString text =
      QStringLiteral("%1\n\nSet the station with Options › Station…, or correct %2.")
          .arg(problem, stationFile());
  if (optionHooks_.warn)
    optionHooks_.warn(this, title, text);
  else
    QMessageBox::warning(this, title, text);
}

QString Form1::stationFile() const {
  return optionHooks_.stationFile.isEmpty() ? settingsFile_ : optionHooks_.stationFile;
}

void Form1::chooseLogToShare() {
  const QString title = QStringLiteral("Share frames of this log");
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
    showStatus(
        QStringLiteral("No frame of this log can be shared: none has a valid payload and "
                       "a time"));
    return;
  }
  const QDate offered = ToQDate(passDate());
  const QString server = sharing.station->serverUrl.toString();
  std::optional<QDate> date;
  if (fileHooks_.confirmShareLog) {
    date = fileHooks_.confirmShareLog(this, count, offered, server);
  } else {
    ShareLogDialog dialog(count, offered, server, this);
    if (dialog.exec() == QDialog::Accepted) date = dialog.date();
  }
  if (!date || !date->isValid()) return;
  if (*date != offered) setPassDate(ToUtcDate(*date));
  if (sharing_ == nullptr) startSharing(*sharing.station);
  submitToSharing(1, tables_.FrameCount);
}

void Form1::chooseStation() {
  std::optional<SharingKeys> keys;
  if (optionHooks_.editStation) {
    keys = optionHooks_.editStation(this, settings_.sharing);
  } else {
    StationDialog dialog(settings_.sharing, this);
    if (dialog.exec() == QDialog::Accepted) keys = dialog.keys();
  }
  if (!keys) return;
  const QString path = stationFile();
  const QString error =
      WriteSettingsKeys(path, {
                                  {"CALLSIGN", keys->callsign.value_or(QByteArray())},
                                  {"LATITUDE", keys->latitude.value_or(QByteArray())},
                                  {"LONGITUDE", keys->longitude.value_or(QByteArray())},
                                  {"NORAD_ID", keys->noradId.value_or(QByteArray())},
                                  {"SIDS_URL", keys->sidsUrl.value_or(QByteArray(kDefaultSidsUrl))},
                              });
  if (!error.isEmpty()) {
    warn(QStringLiteral("Station"), error);
    return;
  }
  keys->share = settings_.sharing.share;
  if (!keys->sidsUrl) keys->sidsUrl = QByteArray(kDefaultSidsUrl);
  settings_.sharing = *keys;
  // In effect at once: a running service starts again with the new station.
  const SharingSettings sharing = CheckSharing(settings_.sharing);
  if (sharing_ != nullptr && sharing.station) startSharing(*sharing.station);
  showStatus(QStringLiteral("Station saved in %1").arg(path), path);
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
    store = std::make_shared<ShareStore>(optionHooks_.sharingStoreFolder.isEmpty()
                                             ? DefaultShareFolder()
                                             : optionHooks_.sharingStoreFolder);
    source.unsentFrames = [store] { return store->unsentFrames(); };
    source.retryNow = [store](std::span<const std::int64_t> ids) { store->retryNow(ids); };
    source.forget = [store](std::span<const std::int64_t> ids) { store->forget(ids); };
  }
  SharingStatusDialog dialog(std::move(source), this);
  dialog.exec();
  if (sharing_ != nullptr) showSharingCounters(sharing_->counters());
}

void Form1::startSharing(const SharingStation& station) {
  stopSharing();
  SharingOptions options;
  options.storeFolder = optionHooks_.sharingStoreFolder;
  sharing_ = new SharingService(station, options, this);
  connect(sharing_, &SharingService::countersChanged, this, &Form1::showSharingCounters);
  connect(sharing_, &SharingService::frameRejected, this,
          [this](const QString& key, const QString& reason) {
            showStatus(QStringLiteral("The server refused frame %1: %2").arg(key, reason));
          });
  connect(sharing_, &SharingService::storeError, this,
          [this](const QString& message) { showStatus(message); });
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
