// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The window's audio: File, "Open recording…" decodes a recording off the window's thread behind a
// progress dialog whose Cancel works at any moment; File, "Listen…" decodes a sound input live
// until "Stop listening". Either way each beacon goes into the pass session as the line a Morse
// decoder would have printed, appended as live text, so that frames, chart and the sharing of
// live frames take it like a followed log's.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <memory>

#include "ui/dialogs.h"

class QAction;
class QTimer;
class QWidget;

namespace brx1 {
class LiveBeaconDecoder;
class PassSession;
class RecordingDecode;
class SoundSource;
}  // namespace brx1

namespace brx1::ui {

class AudioActions : public QObject {
  Q_OBJECT
 public:
  // The items act for `window` (their dialogs' parent) and append to `session`; they ask and
  // tell through `dialogs` (not owned).
  AudioActions(PassSession& session, Dialogs* dialogs, QWidget* window);
  ~AudioActions() override;

  // "Open recording…", "Listen…", "Stop listening", in the order of the File menu.
  QList<QAction*> menuActions() const;
  void setDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }
  // The sound inputs Listen offers; empty: the system's.
  void setSoundInputs(std::function<QList<QAudioDevice>()> inputs) {
    soundInputs_ = std::move(inputs);
  }

  // Starts decoding the recording; false (with a message) when it cannot be read.
  bool openRecording(const QString& path);
  // Ends the recording's decode as its Cancel does: nothing more of it is appended.
  void cancelRecording();
  bool isDecodingRecording() const;
  // The recording's progress dialog while it is decoded.
  QProgressDialog* progressDialog() const { return progress_; }

  // Starts listening to `source`; false (with a message) when it cannot start.
  bool listen(std::unique_ptr<SoundSource> source);
  void stopListening();
  bool isListening() const { return listener_ != nullptr; }
  // "Listening to <input>: tone 700 Hz, signal 12 dB", as the status line shows it.
  QString listeningStatus() const;

 signals:
  // A text for the status line, and the path in it.
  void status(const QString& text, const QString& path = {});

 private:
  void chooseRecording();
  void chooseSoundInput();
  void appendLine(const QByteArray& line);
  void recordingEnded();
  void warn(const QString& title, const QString& text);

  PassSession& session_;
  QWidget* window_;
  QAction* openRecordingAction_;
  QAction* listenAction_;
  QAction* stopListeningAction_;
  Dialogs* dialogs_;
  std::function<QList<QAudioDevice>()> soundInputs_;
  RecordingDecode* recording_;
  QString recordingPath_;
  QPointer<QProgressDialog> progress_;
  std::unique_ptr<LiveBeaconDecoder> listener_;
  QTimer* levelsTimer_;
  int heardBeacons_ = 0;
};

}  // namespace brx1::ui
