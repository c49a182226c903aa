// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The window's sharing with the telemetry database: Options › "Share new frames" runs a sharing
// service while it is checked and gives it the frames that arrive live (a followed log, standard
// input, audio), once their lines have ended; File › "Share frames of this log…" shares the frames
// already in the input after the user confirms them and their date; Options › "Sharing status…"
// lists the frames not shared yet and "Station…" sets the station in conf.ini.
//
// Frames the user opened or pasted are never shared on their own: only the user's confirmation
// sends a log at rest.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "decode/frame_times.h"
#include "settings/settings.h"
#include "ui/dialogs.h"

class QAction;
class QWidget;

namespace brx1 {
class PassSession;
class SharingService;
struct SharingCounters;
struct TelemetryTables;
}  // namespace brx1

namespace brx1::ui {

class SharingActions : public QObject {
  Q_OBJECT
 public:
  // The items act for `window` (their dialogs' parent) on the frames of `session`, asking through
  // `dialogs` (not owned).
  SharingActions(PassSession& session, Dialogs* dialogs, QWidget* window);
  ~SharingActions() override;

  // File, "Share frames of this log…".
  QAction* shareLogAction() const { return shareLogAction_; }
  // Options, in the menu's order: "Share new frames", "Sharing status…", "Station…".
  QList<QAction*> optionsActions() const;

  void setDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }
  // The store's folder and the station's file; a service already running keeps its folder.
  void setSurroundings(const WindowSurroundings& surroundings);
  // Sharing as conf.ini (`settingsFile`, where the station is written unless the surroundings
  // name another file) asks for it: on with a valid station, off otherwise, and the reason said
  // once in the status line.
  void applySettings(const SharingKeys& keys, const QString& settingsFile);
  bool isSharing() const { return sharing_ != nullptr; }

 signals:
  // A text for the status line, and the path in it.
  void status(const QString& text, const QString& path = {});
  // The user confirmed another pass date for a log's frames; handled before they are shared.
  void passDateChosen(UtcDate date);
  // The station the user saved, in effect at once.
  void stationSaved(const SharingKeys& keys);

 private:
  void sharingToggled(bool on);
  void chooseLogToShare();
  void showSharingStatus();
  void chooseStation();
  // The session's news: a whole parse is nothing new, appended frames are.
  void framesReset();
  void framesAppended(int first);
  // A service while "Share new frames" is checked, none otherwise.
  void startSharing(const SharingStation& station);
  void stopSharing();
  // Frames first to last, with their full times on the pass date, to the sharing service.
  void submitToSharing(int first, int last);
  void showSharingCounters(const SharingCounters& counters);
  // Why sharing cannot start, and where the station is set.
  void warnNoStation(const QString& title, const QString& problem);
  QString stationFile() const;

  PassSession& session_;
  const TelemetryTables& tables_;
  Dialogs* dialogs_;
  QWidget* window_;
  QAction* shareAction_;
  QAction* shareLogAction_;
  QAction* sharingStatusAction_;
  QAction* stationAction_;
  SharingKeys keys_;
  QString settingsFile_;
  WindowSurroundings surroundings_;
  SharingService* sharing_ = nullptr;
  // Frames of the input that live sharing has been given, or that were there before the text
  // that arrives live: only those after them are new.
  int liveFramesSeen_ = 0;
  QString sharingStatus_;  // the counters' text the status line last showed
};

}  // namespace brx1::ui
