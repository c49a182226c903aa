// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Where the window's input comes from besides the user's typing: File › "Open log…" loads a log
// in place of the input, "Follow log…" loads it and then appends what the file gains, and
// standard input is appended as it arrives, until "Stop following" or its end. Loads go through
// the log loader, off the GUI thread; a log that cannot be loaded is refused with a message and
// the input stays as it was. A log that is not there yet is followed: the window waits for it.
//
// The status line tells what the live source does: following, waiting, started anew, gone,
// stopped or ended.
#pragma once

#include <QObject>
#include <QString>

#include "ui/dialogs.h"

class QAction;
class QWidget;

namespace brx1 {
class PassSession;
}  // namespace brx1

namespace brx1::ui {

class InputBox;
class LogLoader;
struct LoadedLog;
class StatusBar;

class LogInput : public QObject {
  Q_OBJECT
 public:
  // The items act for `window` (their dialogs' parent), put logs into `session` and show them in
  // `inputBox`; `statusBar` tells whether newer news was said since a follower's. Questions and
  // messages go through `dialogs` (not owned).
  LogInput(PassSession& session, InputBox* inputBox, const StatusBar* statusBar, Dialogs* dialogs,
           QWidget* window);
  ~LogInput() override;

  // File, in the menu's order: "Open log…", "Follow log…", "Stop following".
  QAction* openAction() const { return openAction_; }
  QAction* followAction() const { return followAction_; }
  QAction* stopFollowingAction() const { return stopFollowingAction_; }
  void setDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }

  // Loads the log in place of the input, as a paste into the emptied box would, and ends any
  // following.
  bool openLog(const QString& path);
  // Opens the log, then appends what the file gains until stopFollowing().
  bool followLog(const QString& path);
  // Appends what `fd` delivers (standard input) as it arrives, until its end or stopFollowing().
  void followStream(int fd, const QString& name);
  void stopFollowing();
  bool isFollowing() const { return live_ != Live::None; }
  // Open and Follow load logs through it; tests cancel loads at chosen moments.
  LogLoader* logLoader() const { return loader_; }
  // The log the input came from (empty for a paste or a stream): the save dialogs offer names
  // beside it.
  const QString& logPath() const { return logPath_; }

 signals:
  // A text for the status line, and the path in it.
  void status(const QString& text, const QString& path = {});

 private:
  enum class Live { None, Log, Stream };

  // The file dialog's log, for `caption`; empty when cancelled.
  QString askLogFileName(const QString& caption);
  // A loaded log in place of the input: the session adopts its bytes and frames, the box shows
  // them.
  void adopt(LoadedLog&& log);
  // Status texts for the followed log's news.
  void connectFollower();
  void startLive(Live live, const QString& name);
  void endLive();
  // After the followed log started anew, the status line says "Following" again a little later.
  void returnToFollowingSoon();

  PassSession& session_;
  InputBox* inputBox_;
  const StatusBar* statusBar_;
  Dialogs* dialogs_;
  QWidget* window_;
  QAction* openAction_;
  QAction* followAction_;
  QAction* stopFollowingAction_;
  LogLoader* loader_;
  QString logPath_;
  // What appends to the input box: a followed log or a stream, and its name for the status line.
  Live live_ = Live::None;
  QString liveName_;
};

}  // namespace brx1::ui
