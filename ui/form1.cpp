#include "ui/form1.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <cmath>

#include "decode/beacon_scanner.h"
#include "present/chart_points.h"
#include "present/value_text.h"
#include "ui/frame_time_ticker.h"
#include "ui/info_window.h"
#include "ui/look.h"

namespace brx1::ui {
namespace {

// Places are in twips, relative to the client area or to the frame that holds the control.
struct Place {
  int left, top, width, height;
};

// Client area of the main window.
constexpr int kClientWidth = 8565;
constexpr int kClientHeight = 8370;

constexpr Place kText8Place{120, 0, 8295, 1335};
constexpr Place kFrame2Place{120, 1440, 8295, 1935};
constexpr Place kFrame1Place{120, 3480, 8295, 4335};
constexpr Place kChartPlace{120, 240, 8055, 3975};  // inside Frame1
constexpr Place kCommand1Place{120, 7920, 495, 255};
constexpr Place kLabel1Place{720, 7920, 4800, 255};
constexpr Place kText2Place{5640, 7920, 1575, 285};  // "#100000 / 100000"
constexpr Place kHScroll1Place{7320, 7920, 1095, 375};
constexpr Place kPicture2Place{8760, 240, 855, 495};

// One channel row of the telemetry panel, inside Frame2: the selector with the channel's name, the
// value box and, for channels 2 to 4, the unit label. Two columns of six rows.
//
// Rows are 255 twips apart and every control of a row is that high, so that neighbouring value
// boxes do not overlap. The boxes of the measured channels are wide enough for their widest value
// ("4015.74" mA, "-62.52" C, "255.00" mA), the timer's box for "16777215 (97d 02:10:08)".
struct ChannelRow {
  int channel;
  int top;
  int selectorLeft, selectorWidth;
  int boxLeft, boxWidth;
  bool hasUnitLabel;
};

constexpr int kLeftSelector = 120;
constexpr int kLeftBox = 2040;
constexpr int kUnitLeft = 2925;
constexpr int kRightSelector = 4200;
constexpr int kRightBox = 5940;
// Up to the value box: room for "overcurr outbreak".
constexpr int kRightSelectorWidth = kRightBox - kRightSelector - 15;
constexpr int kRowHeight = 255;
constexpr int kUnitWidth = 375;
constexpr int kCountWidth = 495;    // counts up to 255
constexpr int kMeasureWidth = 810;  // two decimals, up to four digits before them
constexpr int kWordWidth = 1695;    // status words
constexpr int kTimerWidth = 2280;

constexpr int RowTop(int row) {
  return 330 + row * kRowHeight;
}

constexpr std::array<ChannelRow, kChannelsInUse> kChannelRows = {{
    {0, RowTop(0), kLeftSelector, 1695, kLeftBox, kWordWidth, false},
    {1, RowTop(1), kLeftSelector, 1815, kLeftBox, kWordWidth, false},
    {2, RowTop(2), kLeftSelector, 1815, kLeftBox, kMeasureWidth, true},
    {3, RowTop(3), kLeftSelector, 1815, kLeftBox, kMeasureWidth, true},
    {4, RowTop(4), kLeftSelector, 1455, kLeftBox, kMeasureWidth, true},
    {5, RowTop(5), kLeftSelector, 1455, kLeftBox, kCountWidth, false},
    {10, RowTop(0), kRightSelector, kRightSelectorWidth, kRightBox, kTimerWidth, false},
    {9, RowTop(1), kRightSelector, kRightSelectorWidth, kRightBox, kCountWidth, false},
    {11, RowTop(2), kRightSelector, kRightSelectorWidth, kRightBox, kMeasureWidth, false},
    {6, RowTop(3), kRightSelector, kRightSelectorWidth, kRightBox, kCountWidth, false},
    {7, RowTop(4), kRightSelector, kRightSelectorWidth, kRightBox, kCountWidth, false},
    {8, RowTop(5), kRightSelector, kRightSelectorWidth, kRightBox, kCountWidth, false},
}};

const QColor kChartLineColour(0, 0, 160);
constexpr double kMarkerSize = 5;
constexpr double kMinPixelsBetweenMarkers = 4;

QString ControlName(const char* array, int index) {
  return QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(index);
}

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

}  // namespace

Form1::Form1(TelemetryTables& tables, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                              Qt::MSWindowsFixedSizeDialogHint),
      tables_(tables) {
  setObjectName("Form1");
  setWindowTitle(QStringLiteral("%1 (%2)").arg(kProgramName, kMakerTag));
  setWindowIcon(ProgramIcon());
  // The window's own font; controls without one of their own use it.
  setFont(SansFont(9.75, true));
  SetColour(this, QPalette::Window, kFaceColour);
  SetColour(this, QPalette::Button, kFaceColour);
  buildMenus();
  buildControls();
  setUpChart();
  conversion_ = new ScreenshotConversion(this);
  connect(conversion_, &ScreenshotConversion::finished, this,
          [this](bool, const QString& statusText) {
            Label1->setText(statusText);
            Command1->setEnabled(true);
          });
  Form_Load();
}

Form1::~Form1() {
  delete info_;
}

void Form1::buildMenus() {
  // Menus keep the desktop's usual small font rather than the window's bold one.
  menuBar()->setFont(SansFont(8.25));
  MnuFile = menuBar()->addMenu("File");
  MnuFile->setObjectName("MnuFile");
  MnuFile->menuAction()->setObjectName("MnuFile");
  MenuFileExit = MnuFile->addAction("Exit");
  MenuFileExit->setObjectName("MenuFileExit");
  // A menu title without items, which acts when clicked.
  MnuInfo = menuBar()->addAction("Info");
  MnuInfo->setObjectName("MnuInfo");
  connect(MenuFileExit, &QAction::triggered, this, &Form1::onMenuFileExit);
  connect(MnuInfo, &QAction::triggered, this, &Form1::onMnuInfo);
}

void Form1::buildControls() {
  clientArea_ = new QWidget(this);
  clientArea_->setObjectName("clientArea");
  setCentralWidget(clientArea_);
  clientArea_->setFixedSize(TwipsRect(*this, 0, 0, kClientWidth, kClientHeight).size());
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  auto place = [this](QWidget* widget, const char* name, const Place& p) {
    widget->setObjectName(name);
    widget->setGeometry(TwipsRect(*this, p.left, p.top, p.width, p.height));
  };
  const QFont small = SansFont(8.25);

  Text8 = new QPlainTextEdit(clientArea_);
  place(Text8, "Text8", kText8Place);
  Text8->setFont(MonoFont(9));
  Text8->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Long lines wrap at the edge of the box as in a terminal. Wrapping at word boundaries costs
  // time that grows with the square of a line's length: one pasted line of a megabyte without
  // blanks would freeze the window for a minute.
  Text8->setWordWrapMode(QTextOption::WrapAnywhere);
  SetColour(Text8, QPalette::Base, kFaceColour);

  Frame2 = new QGroupBox("Telemetry", clientArea_);
  place(Frame2, "Frame2", kFrame2Place);
  Frame2->setFont(SansFont(8.25, true));
  for (const ChannelRow& row : kChannelRows) {
    const int c = row.channel;
    auto* selector = new QRadioButton(Frame2);
    selector->setObjectName(ControlName("Option1", c));
    selector->setFont(small);
    selector->setGeometry(
        TwipsRect(*this, row.selectorLeft, row.top, row.selectorWidth, kRowHeight));
    connect(selector, &QRadioButton::clicked, this, [this, c] { onOption1Clicked(c); });
    Option1[c] = selector;

    auto* box = new QLineEdit(Frame2);
    box->setObjectName(ControlName("Text1", c));
    box->setFont(small);
    box->setReadOnly(true);
    box->setGeometry(TwipsRect(*this, row.boxLeft, row.top, row.boxWidth, kRowHeight));
    SetColour(box, QPalette::Base, kValueBoxColour);
    Text1[c] = box;

    if (row.hasUnitLabel) {
      auto* unit = new QLabel(Frame2);
      unit->setObjectName(ControlName("Label2", c));
      unit->setFont(small);
      unit->setGeometry(TwipsRect(*this, kUnitLeft, row.top, kUnitWidth, kRowHeight));
      Label2[c] = unit;
    }
  }

  Frame1 = new QGroupBox(clientArea_);
  place(Frame1, "Frame1", kFrame1Place);
  MSChart1 = new QCustomPlot(Frame1);
  place(MSChart1, "MSChart1", kChartPlace);
  MSChart1->setToolTip("graphical value");

  Command1 = new QPushButton("S", clientArea_);
  place(Command1, "Command1", kCommand1Place);
  Command1->setFont(small);
  connect(Command1, &QPushButton::clicked, this, &Form1::onCommand1Clicked);

  Label1 = new QLabel(clientArea_);
  place(Label1, "Label1", kLabel1Place);
  Label1->setFont(small);
  SetColour(Label1, QPalette::WindowText, kStatusTextColour);

  Text2 = new QLineEdit(clientArea_);
  place(Text2, "Text2", kText2Place);
  Text2->setFont(small);
  Text2->setFrame(false);
  Text2->setReadOnly(true);
  Text2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);  // next to the selector it counts
  SetColour(Text2, QPalette::Base, palette().color(QPalette::Button));
  SetColour(Text2, QPalette::Text, palette().color(QPalette::WindowText));

  HScroll1 = new QScrollBar(Qt::Horizontal, clientArea_);
  place(HScroll1, "HScroll1", kHScroll1Place);
  HScroll1->setRange(1, 1);
  HScroll1->setValue(1);
  HScroll1->setSingleStep(1);
  HScroll1->setPageStep(1);
  HScroll1->setEnabled(false);
  connect(HScroll1, &QScrollBar::valueChanged, this, &Form1::onHScroll1Changed);

  Picture2 = new QLabel(clientArea_);
  place(Picture2, "Picture2", kPicture2Place);

  connect(Text8, &QPlainTextEdit::textChanged, this, &Form1::onText8Changed);
}

void Form1::setUpChart() {
  graph_ = MSChart1->addGraph();
  graph_->setLineStyle(QCPGraph::lsLine);
  graph_->setPen(QPen(kChartLineColour, 0));  // cosmetic: one pixel wide at any zoom
  auto ticker = QSharedPointer<FrameTimeTicker>::create(MSChart1->xAxis);
  ticker_ = ticker.data();
  MSChart1->xAxis->setTicker(ticker);
  const QFont tickFont = SansFont(8.25);
  MSChart1->xAxis->setTickLabelFont(tickFont);
  MSChart1->yAxis->setTickLabelFont(tickFont);
  MSChart1->xAxis->setRange(0.5, 1.5);
  // The user zooms and pans the time axis with the wheel and the mouse; a double click shows
  // all frames again.
  MSChart1->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  MSChart1->axisRect()->setRangeDrag(Qt::Horizontal);
  MSChart1->axisRect()->setRangeZoom(Qt::Horizontal);
  MSChart1->setNoAntialiasingOnDrag(true);
  connect(MSChart1, &QCustomPlot::mouseDoubleClick, this, &Form1::showAllFrames);
  connect(MSChart1->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
          &Form1::updatePointMarkers);
}

void Form1::updatePointMarkers() {
  // A marker on every frame while they stand apart; in a crowd they would only blot the line
  // (and drawing thousands of them makes every edit slow).
  // Before the plot's first layout its axis has no length yet; the plot's width is close to it.
  const int axisPixels =
      MSChart1->axisRect()->width() > 0 ? MSChart1->axisRect()->width() : MSChart1->width();
  const double pixelsPerFrame = axisPixels / std::max(MSChart1->xAxis->range().size(), 1e-9);
  const bool apart = pixelsPerFrame >= kMinPixelsBetweenMarkers;
  if (apart == !graph_->scatterStyle().isNone()) return;
  graph_->setScatterStyle(
      apart ? QCPScatterStyle(QCPScatterStyle::ssDisc, kChartLineColour, kMarkerSize)
            : QCPScatterStyle(QCPScatterStyle::ssNone));
}

void Form1::Form_Load() {
  InitChannels(tables_);
  for (int i = 0; i < kChannelsInUse; ++i) {
    Option1[i]->setText(QString::fromStdString(tables_.ChannelTable[i].Name));
    if (Label2[i] != nullptr)
      Label2[i]->setText(QString::fromStdString(tables_.ChannelTable[i].Unit));
  }
  LoadSettings();
  // The capture buffer of the screenshot: never shown, holding a picture of the client area in
  // pixels. Resizing keeps it the size of the client area.
  Picture2->setVisible(false);
}

// The settings step of start-up: conf.ini beside the program, or the defaults.
void Form1::LoadSettings() {
  applySettings(brx1::LoadSettings(SystemSettingsPlaces()));
}

void Form1::applySettings(const Settings& settings) {
  settings_ = settings;
  Command1->setVisible(settings_.screenshotButtonVisible);
}

void Form1::onCommand1Clicked() {
  SaveScreenshot();
}

void Form1::SaveScreenshot() {
  if (conversion_->isRunning()) return;
  // Picture2 always has the size of the client area (see resizeEvent); copy what it shows.
  QPixmap picture = Picture2->pixmap();
  clientArea_->render(&picture);
  Picture2->setPixmap(picture);

  const BitmapStep bitmap =
      SaveScreenshotBitmap(picture.toImage(), settings_.imagePath, settings_.imagePathDecodable,
                           screenshotHooks_.today());
  Label1->setText(bitmap.statusText);
  std::optional<ScreenshotMessage> message = bitmap.message;
  if (bitmap.saved) {
    const QString converter = screenshotHooks_.converter
                                  ? screenshotHooks_.converter()
                                  : FindConverter(QCoreApplication::applicationDirPath());
    if (conversion_->start(converter, bitmap.bitmapFile)) {
      Label1->setText(ScreenshotConversion::runningText(bitmap.bitmapFile));
      Command1->setEnabled(false);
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
  Picture2->setGeometry(QRect(QPoint(0, 0), client));
  if (Picture2->pixmap().size() != client) {
    QPixmap buffer(client);
    buffer.fill(kFaceColour);
    Picture2->setPixmap(buffer);
  }
}

void Form1::writeCounter() {
  Text2->setText(QStringLiteral("#%1 / %2").arg(HScroll1->value()).arg(tables_.FrameCount));
}

void Form1::onText8Changed() {
  const QByteArray text = Text8->toPlainText().toUtf8();
  DecodeInputText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                  tables_);
  HScroll1->setEnabled(true);
  writeCounter();
  // A position outside the new range is moved to its nearest end, which runs frame navigation
  // from inside this handler. Without frames the range is 0 to 0, so the counter reads "#0 / 0".
  const int count = tables_.FrameCount;
  HScroll1->setRange(count > 0 ? 1 : 0, count);
  ShowFrame(HScroll1->value());
  Option1[kDefaultChartChannel]->setChecked(true);
  SelectChannel(kDefaultChartChannel);
  ShowChannelChart(kDefaultChartChannel);
}

void Form1::onHScroll1Changed(int position) {
  writeCounter();
  if (position > 0) ShowFrame(position);
}

void Form1::onOption1Clicked(int channel) {
  SelectChannel(channel);
}

void Form1::SelectChannel(int i) {
  for (QLineEdit* box : Text1) SetColour(box, QPalette::Base, kValueBoxColour);
  if (i < 0 || i >= kChannelsInUse) return;
  SetColour(Text1[i], QPalette::Base, kHighlightColour);
  // The option buttons form one group, so selecting one deselects the others.
  Option1[i]->setChecked(true);
  ShowChannelChart(i);
}

void Form1::ShowFrame(int n) {
  const bool exists = tables_.FrameTable.contains(n);
  const std::string separator = QLocale().decimalPoint().toStdString();
  for (int c = 0; c < kChannelSlots; ++c) {
    if (c >= kChannelsInUse) continue;  // channels 12 to 17 have no value box
    QLineEdit* box = Text1[c];
    if (!exists) {
      box->clear();
      continue;
    }
    if (auto text = ChannelValueText(c, tables_.FrameTable[n].Value(c), separator)) {
      box->setText(QString::fromStdString(*text));
      box->setCursorPosition(0);  // show the start of a text that does not fit
    }
  }
}

void Form1::ShowChannelChart(int c) {
  ChannelChart chart = ChannelChartPoints(tables_, c);
  if (c >= 0 && c < kChannelSlots) Frame1->setTitle(QString::fromStdString(chart.caption));
  QVector<QCPGraphData> points(static_cast<qsizetype>(chart.frames.size()));
  for (std::size_t r = 0; r < chart.frames.size(); ++r)
    points[static_cast<qsizetype>(r)] = QCPGraphData(chart.frames[r], chart.values[r]);
  graph_->data()->set(points, /*alreadySorted=*/true);
  ticker_->setLabels(std::move(chart.labels));
  showAllFrames();
}

void Form1::showAllFrames() {
  const int frames = graph_->dataCount();
  MSChart1->xAxis->setRange(0.5, std::max(frames, 1) + 0.5);
  bool found = false;
  const QCPRange values = graph_->getValueRange(found);
  if (found) {
    // Keep the markers of the extreme values clear of the frame; a flat line gets a band of its
    // own.
    const double pad =
        values.size() > 0 ? values.size() * 0.08 : std::max(1.0, std::abs(values.lower) * 0.1);
    MSChart1->yAxis->setRange(values.lower - pad, values.upper + pad);
  }
  // Parse and refresh charts twice; one queued replot draws the final state once.
  MSChart1->replot(QCustomPlot::rpQueuedReplot);
}

void Form1::onMenuFileExit() {
  // Ends the program at once: every window closes without a question, nothing is saved.
  QApplication::closeAllWindows();
  QCoreApplication::quit();
}

void Form1::onMnuInfo() {
  if (info_ == nullptr) {
    info_ = new Info();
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

}  // namespace brx1::ui
