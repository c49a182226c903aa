// The main window: the input box, the telemetry panel of twelve channel rows, the channel chart
// and the bottom bar with the screenshot button, status line, frame counter and frame selector.
//
// Data flows one way: the text of the input box is parsed into the frame table, and the frame
// table is turned into value texts and chart points, which the controls show. The handlers below
// run the steps users see in a fixed order, including the frame navigation and channel selection
// that run inside the parse when the selector's range moves its position or channel 4 is
// selected.
//
// Every control carries the objectName the window's first layout gave it ("Text8", "Text1_4",
// "HScroll1"); tests and tools find controls by it.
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
class PlainTextMirror;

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

  // Writes the value texts of frame n into the value boxes of channels 0 to 11; a mode or cause
  // without a word shows its number. An index without a frame slot (0, the selector's position
  // when the last parse accepted nothing) empties the boxes, so that no telemetry is shown that
  // is not in the input.
  void ShowFrame(int n);
  // Writes channel c's name and unit into the chart frame's caption and charts the channel over
  // all frames of the last parse; without frames the chart is empty.
  void ShowChannelChart(int c);
  // Highlights channel i's value box, selects its option button alone and charts channel i.
  void SelectChannel(int i);

  // The Info window while it is open.
  Info* infoWindow() const { return info_; }

  // The settings read at start-up (the image path and whether "S" is offered).
  const Settings& settings() const { return settings_; }
  // Applies settings as start-up does; tests use it to point screenshots elsewhere.
  void applySettings(const Settings& settings);
  void setScreenshotHooks(ScreenshotHooks hooks) { screenshotHooks_ = std::move(hooks); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private slots:
  void inputChanged();               // parse and refresh
  void frameSelected(int position);  // frame navigation
  void captureScreenshot();          // the button "S"
  void exitProgram();                // File, Exit
  void showInfo();                   // Info
  void showAllFrames();              // the chart's full time range again
  void updatePointMarkers();         // markers on the line while frames stand apart

 private:
  // The window is built area by area; the menus in one place, before the controls.
  void buildMenus();
  void buildControls();
  void buildInputBox();
  void buildTelemetryPanel();
  void buildChart();
  void buildBottomBar();
  void buildCaptureBuffer();
  // Start-up, before the window is first shown: channel captions from the channel table, the
  // settings, the hidden capture buffer.
  void load();
  void writeCounter();
  // The counter is as wide as its text; the status line has the room up to it.
  void layOutStatusAndCounter();
  // Shows `text` in the status line, shortening the `path` it names in the middle when it does
  // not fit; the whole text is then the tool tip.
  void showStatus(const QString& text, const QString& path = {});
  // Fills the chart with channel c's points of the last parse.
  void fillChart(int c);

  TelemetryTables& tables_;

  QWidget* clientArea_;
  QPlainTextEdit* inputBox_;
  PlainTextMirror* inputText_;  // the input box's text, as each edit leaves it
  QGroupBox* telemetryPanel_;
  std::array<QRadioButton*, kChannelsInUse> channelOptions_{};
  std::array<QLineEdit*, kChannelsInUse> valueBoxes_{};
  std::array<QLabel*, kChannelsInUse> unitLabels_{};  // nullptr where the channel shows no unit
  QGroupBox* chartFrame_;
  QCustomPlot* chart_;
  QPushButton* screenshotButton_;
  QLabel* statusLine_;
  QLineEdit* frameCounter_;
  QScrollBar* frameSelector_;
  // The screenshot's picture of the client area in pixels; never shown.
  QLabel* captureBuffer_;
  QMenu* fileMenu_;
  QAction* exitAction_;
  QAction* infoAction_;

  QCPGraph* graph_;
  FrameTimeTicker* ticker_;  // owned by the axis
  // What the chart holds: channel chartedChannel_ of parse chartedParse_ (parses_ counts them),
  // its caption, and the range of its values (lowest > highest without any reading).
  int parses_ = 0;
  int chartedChannel_ = -1;
  int chartedParse_ = -1;
  QString chartCaption_;
  double chartLowest_ = 0;
  double chartHighest_ = -1;
  QPointer<Info> info_;
  Settings settings_;
  QString settingsFile_;  // the conf.ini start-up read, or would have read
  ScreenshotHooks screenshotHooks_;
  ScreenshotConversion* conversion_;
  QString convertingBitmap_;  // the bitmap the converter works on
  QString statusText_;        // the status line's whole text ...
  QString statusPath_;        // ... and the path in it
};

}  // namespace brx1::ui
