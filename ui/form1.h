// The main window: the input box, the telemetry panel of twelve channel rows, the channel chart
// and the bottom bar with the screenshot button, status line, frame counter and frame selector.
//
// Data flows one way: the text of Text8 is parsed into the frame table, and the frame table is
// turned into value texts and chart points, which the controls show. The handlers below run the
// steps users see in a fixed order, including the frame navigation and channel selection that
// run inside the parse when the selector's range moves its position or channel 4 is selected.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>

#include <QDate>
#include <functional>

#include "decode/telemetry_tables.h"
#include "export/screenshot_export.h"
#include "settings/settings.h"
#include "ui/info_window.h"

class QCPGraph;
class QCustomPlot;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace brx1::ui {

class FrameTimeTicker;

// The channel charted after every edit of the input: the battery temperature.
inline constexpr int kDefaultChartChannel = 4;

// What the screenshot needs from outside the window. Tests replace these to fix the date, pick the
// converter and answer message boxes without blocking.
struct ScreenshotHooks {
  std::function<QDate()> today = [] { return QDate::currentDate(); };
  std::function<QString()> converter;  // default: FindConverter() of the program's folder
  std::function<void(QWidget* parent, const ScreenshotMessage&)> showMessage;  // default: a box
};

class Form1 : public QMainWindow {
  Q_OBJECT
 public:
  // `tables` is the one channel and frame table of the run; the window reads and parses into it.
  explicit Form1(TelemetryTables& tables, QWidget* parent = nullptr);
  ~Form1() override;

  // Shows the window centred on its screen.
  void showCentred();

  // Writes the value texts of frame n into Text1(0) to Text1(11). A box whose channel has no
  // text for the value (a mode or cause without a word) keeps its text. An index without a frame
  // slot (0, the selector's position when the last parse accepted nothing) empties the boxes, so
  // that no telemetry is shown that is not in the input.
  void ShowFrame(int n);
  // Writes channel c's name and unit into the caption of Frame1 and charts the channel over all
  // frames of the last parse; without frames the chart is empty.
  void ShowChannelChart(int c);
  // Highlights Text1(i), selects Option1(i) alone and charts channel i.
  void SelectChannel(int i);

  // The controls, named as the layout names them. Option1, Text1 and Label2 are indexed by
  // channel; Label2 exists for channels 2, 3 and 4 only (nullptr elsewhere).
  QPlainTextEdit* Text8;
  QGroupBox* Frame2;
  std::array<QRadioButton*, kChannelsInUse> Option1{};
  std::array<QLineEdit*, kChannelsInUse> Text1{};
  std::array<QLabel*, kChannelsInUse> Label2{};
  QGroupBox* Frame1;
  QCustomPlot* MSChart1;
  QPushButton* Command1;
  QLabel* Label1;
  QLineEdit* Text2;
  QScrollBar* HScroll1;
  QLabel* Picture2;
  QMenu* MnuFile;
  QAction* MenuFileExit;
  QAction* MnuInfo;

  // The Info window while it is open.
  Info* infoWindow() const { return info_; }

  // The settings read at start-up (the image path and whether "S" is offered).
  const Settings& settings() const { return settings_; }
  // Applies settings as start-up does; tests use it to point screenshots elsewhere.
  void applySettings(const Settings& settings);
  void setScreenshotHooks(ScreenshotHooks hooks) { screenshotHooks_ = std::move(hooks); }

  // Copies the client area into Picture2, saves it and starts the converter (the button "S").
  // While a conversion runs the button is disabled, so two clicks never race on the same files.
  void SaveScreenshot();

 public slots:
  void onText8Changed();                 // parse and refresh
  void onHScroll1Changed(int position);  // frame navigation
  void onOption1Clicked(int channel);    // the user picks a channel
  void onCommand1Clicked();              // screenshot
  void onMenuFileExit();
  void onMnuInfo();
  void showAllFrames();       // the chart's full time range again
  void updatePointMarkers();  // markers on the line while frames stand apart

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildControls();
  void buildMenus();
  void setUpChart();
  // Start-up, before the window is first shown.
  void Form_Load();
  void LoadSettings();
  void writeCounter();

  TelemetryTables& tables_;
  QWidget* clientArea_;
  QCPGraph* graph_;
  FrameTimeTicker* ticker_;  // owned by the axis
  QPointer<Info> info_;
  Settings settings_;
  ScreenshotHooks screenshotHooks_;
  ScreenshotConversion* conversion_;
};

}  // namespace brx1::ui
