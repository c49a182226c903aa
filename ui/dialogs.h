// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Every question the main window asks the user and every message it shows in a box of its own, as
// one interface. The window uses WidgetDialogs, which shows the dialogs; the tests script the
// answers and keep the messages without a modal dialog.
#pragma once

#include <QAudioDevice>
#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "decode/frame_times.h"
#include "export/screenshot_export.h"
#include "settings/settings.h"

class QWidget;

namespace brx1 {
class SoundSource;
}  // namespace brx1

namespace brx1::ui {

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // The file to open or to save to (`filters` as QFileDialog takes them); empty when cancelled.
  // The save dialog starts at `suggested` (a path, or empty), and a name typed into it without an
  // extension takes the chosen filter's.
  virtual QString openFileName(QWidget* parent, const QString& caption, const QString& filters) = 0;
  virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& filters,
                               const QString& suggested) = 0;
  // Tells the user why something could not be done.
  virtual void warn(QWidget* parent, const QString& title, const QString& text) = 0;
  // Asks the user; true when they agree.
  virtual bool ask(QWidget* parent, const QString& title, const QString& question) = 0;
  // The pass date, starting at `current`; none when cancelled.
  virtual std::optional<QDate> passDate(QWidget* parent, const QDate& current) = 0;
  // The station's keys as the user sets them; none when cancelled.
  virtual std::optional<SharingKeys> station(QWidget* parent, const SharingKeys& current) = 0;
  // Asks before the frames of a log are shared: `frames` of them, their stamps on `date`, to
  // `server`. The date the user confirms; none when cancelled.
  virtual std::optional<QDate> confirmShareLog(QWidget* parent, int frames, const QDate& date,
                                               const QString& server) = 0;
  // The screenshot's message box.
  virtual void screenshotMessage(QWidget* parent, const ScreenshotMessage& message) = 0;
  // The sound input File › Listen decodes, chosen among `inputs` (never empty); nullptr when
  // cancelled.
  virtual std::unique_ptr<SoundSource> soundSource(QWidget* parent,
                                                   const QList<QAudioDevice>& inputs) = 0;
};

// The dialogs themselves, modal to `parent`.
class WidgetDialogs : public Dialogs {
 public:
  QString openFileName(QWidget* parent, const QString& caption, const QString& filters) override;
  QString saveFileName(QWidget* parent, const QString& caption, const QString& filters,
                       const QString& suggested) override;
  void warn(QWidget* parent, const QString& title, const QString& text) override;
  bool ask(QWidget* parent, const QString& title, const QString& question) override;
  std::optional<QDate> passDate(QWidget* parent, const QDate& current) override;
  std::optional<SharingKeys> station(QWidget* parent, const SharingKeys& current) override;
  std::optional<QDate> confirmShareLog(QWidget* parent, int frames, const QDate& date,
                                       const QString& server) override;
  void screenshotMessage(QWidget* parent, const ScreenshotMessage& message) override;
  std::unique_ptr<SoundSource> soundSource(QWidget* parent,
                                           const QList<QAudioDevice>& inputs) override;
};

// What the window takes from its surroundings besides the user's answers: tests point it at
// folders and a clock of their own. Empty members mean the program's own.
struct WindowSurroundings {
  // Where sharing keeps its store; empty: the folder both programs share.
  QString sharingStoreFolder;
  // The conf.ini the station is written to; empty: the one the program reads.
  QString stationFile;
  // The screenshot converter's path (empty: none to be found); empty: the one beside the program.
  std::function<QString()> converter;
  // The local date in screenshot names; empty: today's.
  std::function<QDate()> today;
  // Today's date in UTC, the pass date until the user sets one; empty: the system's.
  std::function<UtcDate()> todayUtc;
  // The sound inputs File › Listen offers; empty: the system's.
  std::function<QList<QAudioDevice>()> soundInputs;
  // The file the window's size and place, and the View menu's choices, are remembered in; empty:
  // the user's own.
  QString windowStateFile;
};

}  // namespace brx1::ui
