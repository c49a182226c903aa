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
// The window holds the menus and wires its parts together; each job of its menus is a class of its
// own that holds its actions and says what it did through a status signal: LogInput (open, follow,
// standard input), AudioActions (recordings, the sound card), ExportActions (save and copy frames,
// save the chart), SharingActions (the telemetry database) and ScreenshotTaker (the button "S").
// All of them ask the user through one Dialogs, which tests replace.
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
#include "input/log_follower.h"
#include "present/record_format.h"
#include "session/pass_session.h"
#include "settings/settings.h"
#include "ui/chart_view.h"
#include "ui/dialogs.h"
#include "ui/export_actions.h"
#include "ui/info_window.h"
#include "ui/log_input.h"
#include "ui/sharing_actions.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace brx1::ui {

class AudioActions;
class ScreenshotTaker;
class ChartView;
class FramesWindow;
class InputBox;
class LogLoader;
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

  // Shows the window where it was when it last closed, or else centred at its designed size where
  // that fits the screen (see ui/window_state.h).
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
  QString suggestedFramesFile() const { return exportActions_->suggestedFramesFile(); }
  QString suggestedChartFile() const { return exportActions_->suggestedChartFile(); }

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
  ScanMode scanMode() const { return session_.scanMode(); }
  bool isSharing() const { return sharingActions_->isSharing(); }
  // The date the frames' HH:MM stamps fall on (the first; a pass may run past midnight).
  UtcDate passDate() const { return session_.passDate(); }
  // Sets the pass date as the dialog's OK does: the frames' full times change.
  void setPassDate(UtcDate date);

  // Files in and out, as the File menu, the chart's menu, drops and the command line use them.
  // A log that cannot be loaded is refused with a message and leaves the input box as it was.
  // A log that is not there yet is followed: the window waits for it to appear.
  //
  // Opening loads the log into the input box in place of its text, as a paste into the emptied
  // box would, and ends any following.
  bool openLog(const QString& path) { return logInput_->openLog(path); }
  // Opens the log, then appends what the file gains until stopFollowing().
  bool followLog(const QString& path) { return logInput_->followLog(path); }
  // Appends what `fd` delivers (standard input) as it arrives, until its end or stopFollowing().
  void followStream(int fd, const QString& name) { logInput_->followStream(fd, name); }
  void stopFollowing() { logInput_->stopFollowing(); }
  bool isFollowing() const { return logInput_->isFollowing(); }
  // Open and Follow load logs through it; tests cancel loads at chosen moments.
  LogLoader* logLoader() const { return logInput_->logLoader(); }
  // The follower of the followed log; tests and benchmarks make it look at the file at once.
  LogFollower* logFollower() const { return session_.logFollower(); }
  // Frames 1 to FrameCount in the format the file name's extension asks for (.csv, .jsonl,
  // .txt; CSV otherwise), replacing the file only once all is written.
  bool saveFrames(const QString& path) { return exportActions_->saveFrames(path); }
  // The chart as a PNG, PDF or SVG file, by the extension (PNG otherwise).
  bool saveChart(const QString& path) { return exportActions_->saveChart(path); }
  // The shown frame as the text format's block onto the clipboard.
  void copyFrame() { exportActions_->copyFrame(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private slots:
  void refresh();                    // after a whole parse
  void framesAppended(int first);    // after frames the program appended
  void frameSelected(int position);  // frame navigation
  void exitProgram();                // File, Exit
  void showInfo();                   // Info
  void choosePassDate();             // Options, Pass date

 private:
  // The window is built area by area; the menu bar in one place, after the controls.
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
  // Shows `text` in the status line, which may name `path`.
  void showStatus(const QString& text, const QString& path = {});
  // The View menu and File, Open sample log (ui/form1_views.cpp).
  void buildViewMenu();
  // The status line after a whole parse: what the scan did not take, or that the pass scan would
  // find frames where the line scan found none, with the switch as a link.
  void showScanSummary();
  // View, Time axis: the chart's axis, remembered in the view state file when the user chose it.
  void chooseTimeAxis(TimeAxis axis, bool remember);
  // The window's state file: its size and place, and the View menu's choices.
  QString stateFile() const;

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
  QAction* exitAction_;
  QAction* infoAction_;
  QMenu* optionsMenu_;
  QAction* passScanAction_;
  QAction* passDateAction_;
  QMenu* viewMenu_ = nullptr;
  QAction* framesAction_ = nullptr;
  QAction* openSampleAction_ = nullptr;
  QPointer<FramesWindow> framesWindow_;
  int statusWrites_ = 0;         // showStatus() calls so far
  bool scanSummaryDue_ = false;  // showScanSummary() has a summary on its way

  QPointer<Info> info_;
  Settings settings_;
  QString settingsFile_;  // the conf.ini start-up read, or would have read
  WidgetDialogs widgetDialogs_;
  Dialogs* dialogs_ = &widgetDialogs_;
  WindowSurroundings surroundings_;
  SharingActions* sharingActions_;  // Options › Share new frames and the rest of sharing
  ExportActions* exportActions_;    // Save frames, Copy frame, the chart's Save chart as
  AudioActions* audioActions_;      // Open recording, Listen, Stop listening
  LogInput* logInput_;  // File › Open log, Follow log, Stop following, and standard input
  ScreenshotTaker* screenshot_;  // the button "S"
};

}  // namespace brx1::ui
