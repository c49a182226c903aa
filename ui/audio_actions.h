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
#include <functional>
#include <memory>

class QAction;
class QAudioDevice;
class QTimer;
class QWidget;

namespace brx1 {
class LiveBeaconDecoder;
class PassSession;
class RecordingDecode;
class SoundSource;
}  // namespace brx1

namespace brx1::ui {

// What the audio items need from outside. Tests replace these to choose files and sources and to
// answer without a dialog; a member left empty shows the dialog.
struct AudioHooks {
  // The recording to open; empty when cancelled.
  std::function<QString(QWidget* parent, const QString& caption, const QString& filters)>
      openFileName;
  // The sound input to listen to; nullptr when cancelled or when there is none (the default
  // dialog then says so).
  std::function<std::unique_ptr<SoundSource>(QWidget* parent)> chooseSoundSource;
  // The audio inputs the default chooser offers. Default: the system's (QMediaDevices).
  std::function<QList<QAudioDevice>()> soundInputs;
  // Tells the user why a recording or an input cannot be decoded.
  std::function<void(QWidget* parent, const QString& title, const QString& text)> warn;
};

class AudioActions : public QObject {
  Q_OBJECT
 public:
  // The items act for `window` (their dialogs' parent) and append to `session`.
  AudioActions(PassSession& session, QWidget* window);
  ~AudioActions() override;

  // "Open recording…", "Listen…", "Stop listening", in the order of the File menu.
  QList<QAction*> menuActions() const;
  void setHooks(AudioHooks hooks) { hooks_ = std::move(hooks); }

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
  // The default chooser: a dialog over the system's audio inputs.
  std::unique_ptr<SoundSource> askSoundSource();

  PassSession& session_;
  QWidget* window_;
  QAction* openRecordingAction_;
  QAction* listenAction_;
  QAction* stopListeningAction_;
  AudioHooks hooks_;
  RecordingDecode* recording_;
  QString recordingPath_;
  QPointer<QProgressDialog> progress_;
  std::unique_ptr<LiveBeaconDecoder> listener_;
  QTimer* levelsTimer_;
  int heardBeacons_ = 0;
};

}  // namespace brx1::ui
