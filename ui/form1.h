// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The main window: the input box, the telemetry panel of twelve channel rows, the channel chart
// and the bottom bar with the screenshot button, status line, frame counter and frame selector.
//
// Data flows one way: the pass session holds the input's bytes and parses them into the frame
// table, and the frame table is turned into value texts and chart points, which the controls
// show. The input box is a view of the session's bytes that tells it the user's edits. The handlers
// below run the steps users see in a fixed order, including the frame navigation and channel
// selection that run inside the parse when the selector's range moves its position or channel 4 is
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
#include <optional>
#include <string>
#include <vector>

#include "decode/frame_times.h"
#include "decode/telemetry_tables.h"
#include "export/screenshot_export.h"
#include "input/log_follower.h"
#include "present/record_format.h"
#include "session/pass_session.h"
#include "settings/settings.h"
#include "ui/chart_view.h"
#include "ui/dialogs.h"
#include "ui/info_window.h"

namespace brx1 {
class SharingService;
struct SharingCounters;
}  // namespace brx1

class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace brx1::ui {

class ChartView;
class FramesWindow;
class InputBox;
class LogLoader;
struct LoadedLog;
class StatusBar;
class TelemetryPanel;

// The channel charted after every edit of the input: the battery temperature.
inline constexpr int kDefaultChartChannel = 4;

class Form1 : public QMainWindow {
  Q_OBJECT
 public:
  // `session` is the run's pass session, which outlives the window; the window shows it and
  // hands it the user's edits.
  explicit Form1(PassSession& session, QWidget* parent = nullptr);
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

  // View, Frames: the table of every frame (made when first asked for), shown and raised.
  void showFramesWindow();
  FramesWindow* framesWindow() const;
  // File, Open sample log: the sample beacon log installed with the program.
  bool openSampleLog();
  // The sample log as the program finds it: under share/ beside its folder, installed or built.
  static QString sampleLogPath();
  // The names Save frames and Save chart as offer: beside the log the input came from.
  QString suggestedFramesFile() const;
  QString suggestedChartFile() const;

  // The settings read at start-up (the image path and whether "S" is offered).
  const Settings& settings() const { return settings_; }
  // Applies settings as start-up does; tests use it to point screenshots elsewhere.
  void applySettings(const Settings& settings);
  // The dialogs the window asks and tells through; nullptr: the window's own (WidgetDialogs).
  // The window does not own them.
  void setDialogs(Dialogs* dialogs);
  // Folders and clocks in place of the program's own. Set before sharing is switched on: a
  // service already running keeps its folder.
  void setSurroundings(WindowSurroundings surroundings);

  // The Options menu's state, as its items and the pass date dialog set it.
  ScanMode scanMode() const;
  bool isSharing() const { return sharing_ != nullptr; }
  // The date the frames' HH:MM stamps fall on (the first; a pass may run past midnight).
  UtcDate passDate() const;
  // Sets the pass date as the dialog's OK does: the frames' full times change.
  void setPassDate(UtcDate date);

  // Files in and out, as the File menu, the chart's menu, drops and the command line use them.
  // A log that cannot be loaded is refused with a message and leaves the input box as it was.
  // A log that is not there yet is followed: the window waits for it to appear.
  //
  // Opening loads the log into the input box in place of its text, as a paste into the emptied
  // box would, and ends any following.
  bool openLog(const QString& path);
  // Opens the log, then appends what the file gains until stopFollowing().
  bool followLog(const QString& path);
  // Appends what `fd` delivers (standard input) as it arrives, until its end or stopFollowing().
  void followStream(int fd, const QString& name);
  void stopFollowing();
  bool isFollowing() const { return live_ != Live::None; }
  // Open and Follow load logs through it; tests cancel loads at chosen moments.
  LogLoader* logLoader() const { return loader_; }
  // The follower of the followed log; tests and benchmarks make it look at the file at once.
  LogFollower* logFollower() const { return session_.logFollower(); }
  // Frames 1 to FrameCount in the format the file name's extension asks for (.csv, .jsonl,
  // .txt; CSV otherwise), replacing the file only once all is written.
  bool saveFrames(const QString& path);
  // The chart as a PNG, PDF or SVG file, by the extension (PNG otherwise).
  bool saveChart(const QString& path);
  // The shown frame as the text format's block, and the chart's picture, onto the clipboard.
  void copyFrame();
  void copyChart();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private slots:
  void refresh();                                  // after a whole parse
  void framesAppended(int first);                  // after frames the program appended
  void frameSelected(int position);                // frame navigation
  void captureScreenshot();                        // the button "S"
  void exitProgram();                              // File, Exit
  void showInfo();                                 // Info
  QString askLogFileName(const QString& caption);  // the open dialog, or the tests' hook
  void chooseLogToOpen();                          // File, Open log
  void chooseLogToFollow();                        // File, Follow log
  void chooseFramesFile();                         // File, Save frames
  void chooseChartFile();                          // the chart's menu, Save chart as
  void choosePassDate();                           // Options, Pass date
  void sharingToggled(bool on);                    // Options, Share new frames
  void chooseLogToShare();                         // File, Share frames of this log
  void showSharingStatus();                        // Options, Sharing status
  void chooseStation();                            // Options, Station

 private:
  enum class Live { None, Log, Stream };

  // The window is built area by area; the menu bar in one place, before the controls.
  void buildMenus();
  void buildContextMenus();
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
  // Shows `text` in the status line, which may name `path`.
  void showStatus(const QString& text, const QString& path = {});
  // The input replaced by the program: the session parses it, the box shows it.
  void loadText(QByteArray bytes);
  // Status texts for the followed log's news.
  void connectFollower();
  // A loaded log in place of the input: the session adopts its bytes and frames, the box shows
  // them.
  void adopt(LoadedLog&& log);
  void startLive(Live live, const QString& name);
  void endLive();
  void warn(const QString& title, const QString& text);
  // Save frames and Copy frame offer themselves only while there are frames.
  void updateFrameActions();
  // The records of frames first to last in `format`, with full times where the date is known
  // and the pass scan's flags in the pass scan.
  std::string frameRecords(RecordFormat format, int first, int last, bool withHeader);
  // Frame n's full time, the counter's tool tip; empty without one.
  QString frameTimeText(int n);
  // Sharing follows the Options item: a service while it is checked, none otherwise.
  void startSharing(const SharingStation& station);
  void stopSharing();
  // Frames first to last, with their full times on the pass date, to the sharing service.
  void submitToSharing(int first, int last);
  // Frames first to last arrived live: shared while "Share new frames" is on.
  void shareAppendedFrames(int first, int last);
  void showSharingCounters(const SharingCounters& counters);
  // Why sharing cannot start, and where the station is set.
  void warnNoStation(const QString& title, const QString& problem);
  QString stationFile() const;
  // The View menu and File, Open sample log (ui/form1_views.cpp).
  void buildViewMenu();
  // The status line after a whole parse: what the scan did not take, or that the pass scan would
  // find frames where the line scan found none, with the switch as a link.
  void showScanSummary();
  // After the followed log started anew, the status line says "Following" again a little later.
  void returnToFollowingSoon();
  // View, Time axis: the chart's axis, remembered in the view state file when the user chose it.
  void chooseTimeAxis(TimeAxis axis, bool remember);
  QString viewStateFile() const;

  PassSession& session_;
  const TelemetryTables& tables_;

  QWidget* clientArea_;
  InputBox* inputBox_;
  TelemetryPanel* telemetryPanel_;
  ChartView* chartView_;
  StatusBar* statusBar_;
  // The screenshot's picture of the client area in pixels; never shown.
  QLabel* captureBuffer_;
  QMenu* fileMenu_;
  QAction* openAction_;
  QAction* followAction_;
  QAction* stopFollowingAction_;
  QAction* saveFramesAction_;
  QAction* shareLogAction_;
  QAction* sharingStatusAction_;
  QAction* stationAction_;
  QAction* exitAction_;
  QAction* infoAction_;
  QMenu* optionsMenu_;
  QAction* passScanAction_;
  QAction* shareAction_;
  QAction* passDateAction_;
  QAction* copyFrameAction_;
  QMenu* viewMenu_ = nullptr;
  QAction* framesAction_ = nullptr;
  QAction* openSampleAction_ = nullptr;
  QPointer<FramesWindow> framesWindow_;
  QString logPath_;       // the log the input came from, for the names the save dialogs offer
  int statusWrites_ = 0;  // showStatus() calls so far
  bool scanSummaryDue_ = false;  // showScanSummary() has a summary on its way

  QPointer<Info> info_;
  Settings settings_;
  QString settingsFile_;  // the conf.ini start-up read, or would have read
  WidgetDialogs widgetDialogs_;
  Dialogs* dialogs_ = &widgetDialogs_;
  WindowSurroundings surroundings_;
  SharingService* sharing_ = nullptr;
  // Frames of the input that live sharing has been given, or that were there before the text
  // that arrives live: only those after them are new.
  int liveFramesSeen_ = 0;
  QString sharingStatus_;  // the counters' text the status line last showed
  // What appends to the input box: a followed log or a stream, and its name for the status line.
  Live live_ = Live::None;
  QString liveName_;
  LogLoader* loader_;  // Open and Follow read and parse logs through it
  ScreenshotConversion* conversion_;
  QString convertingBitmap_;  // the bitmap the converter works on
};

}  // namespace brx1::ui
