// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The window's dialogs with answers a test sets beforehand, and a record of what the window said
// and asked: no modal dialog blocks a test. The pass date can be asked with the real dialog, for
// the tests of that dialog.
#pragma once

#include <QDate>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "input/sound_source.h"
#include "ui/dialogs.h"

namespace brx1::testing {

class ScriptedDialogs : public ui::Dialogs {
 public:
  // The answers.
  QString fileName;                     // of the open and save dialogs; empty: cancelled
  bool agree = false;                   // to every question
  std::optional<QDate> passDateAnswer;  // none: cancelled
  bool realPassDateDialog = false;      // ask the pass date with the real dialog instead
  std::optional<QDate> shareLogAnswer;  // none: cancelled
  // Called while the screenshot's message is shown.
  std::function<void()> duringScreenshotMessage;
  // The station's keys from those shown; empty: cancelled.
  std::function<std::optional<SharingKeys>(const SharingKeys& current)> stationAnswer;
  // The sound input chosen for Listen; empty: cancelled.
  std::function<std::unique_ptr<SoundSource>()> soundSourceAnswer;

  // What the window said and asked, "title|text" each.
  QStringList warnings;
  QStringList questions;
  QStringList screenshotMessages;
  // What the dialogs were offered.
  QDate passDateOffered;
  QString saveNameOffered;  // the name the save dialog was to start at
  int shareLogFrames = -1;
  QDate shareLogOffered;

  QString openFileName(QWidget*, const QString&, const QString&) override { return fileName; }
  QString saveFileName(QWidget*, const QString&, const QString&,
                       const QString& suggested) override {
    saveNameOffered = suggested;
    return fileName;
  }
  void warn(QWidget*, const QString& title, const QString& text) override {
    warnings << title + "|" + text;
  }
  bool ask(QWidget*, const QString& title, const QString& question) override {
    questions << title + "|" + question;
    return agree;
  }
  std::optional<QDate> passDate(QWidget* parent, const QDate& current) override {
    passDateOffered = current;
    if (realPassDateDialog) return ui::WidgetDialogs().passDate(parent, current);
    return passDateAnswer;
  }
  std::optional<SharingKeys> station(QWidget*, const SharingKeys& current) override {
    return stationAnswer ? stationAnswer(current) : std::nullopt;
  }
  std::optional<QDate> confirmShareLog(QWidget*, int frames, const QDate& date,
                                       const QString&) override {
    shareLogFrames = frames;
    shareLogOffered = date;
    return shareLogAnswer;
  }
  void screenshotMessage(QWidget*, const ScreenshotMessage& message) override {
    screenshotMessages << message.title + "|" + message.text;
    if (duringScreenshotMessage) duringScreenshotMessage();
  }
  std::unique_ptr<SoundSource> soundSource(QWidget*, const QList<QAudioDevice>&) override {
    return soundSourceAnswer ? soundSourceAnswer() : nullptr;
  }
};

}  // namespace brx1::testing
