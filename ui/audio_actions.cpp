// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/audio_actions.h"

#include <QAction>
#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QProgressDialog>
#include <QTimer>
#include <chrono>
#include <cmath>

#include "input/recording_decode.h"
#include "input/sound_source.h"
#include "session/pass_session.h"

namespace brx1::ui {
namespace {

// This marks the filter list for translation in this class's context; chooseRecording translates
// it with tr() when it asks for a file.
constexpr char kRecordingFilters[] = QT_TRANSLATE_NOOP(
    "brx1::ui::AudioActions", "Recordings (*.wav *.flac *.ogg *.oga *.opus);;All files (*)");

// How often the status line shows what the decoder hears while listening.
constexpr int kLevelsEveryMilliseconds = 500;
// A signal heard within this many seconds is shown as the signal now.
constexpr double kFreshSignalSeconds = 3.0;

// The action is owned by `parent`, so it is deleted with it.
QAction* NewAction(const QString& text, const char* objectName, QObject* parent) {
  auto* action = new QAction(text, parent);
  action->setObjectName(QLatin1String(objectName));
  return action;
}

}  // namespace

// The actions, the decoder and the timer are children of this object, and this object is a child
// of `window`, so all of them go with the window.
AudioActions::AudioActions(PassSession& session, Dialogs* dialogs, QWidget* window)
    : QObject(window),
      session_(session),
      window_(window),
      openRecordingAction_(NewAction(tr("Open &recording…"), "MenuFileOpenRecording", this)),
      listenAction_(NewAction(tr("L&isten…"), "MenuFileListen", this)),
      stopListeningAction_(NewAction(tr("Stop listenin&g"), "MenuFileStopListening", this)),
      dialogs_(dialogs),
      recording_(new RecordingDecode(this)),
      levelsTimer_(new QTimer(this)) {
  // This stays disabled until listen succeeds, and is disabled again on stop or failure.
  stopListeningAction_->setEnabled(false);
  connect(openRecordingAction_, &QAction::triggered, this, &AudioActions::chooseRecording);
  connect(listenAction_, &QAction::triggered, this, &AudioActions::chooseSoundInput);
  connect(stopListeningAction_, &QAction::triggered, this, &AudioActions::stopListening);
  connect(recording_, &RecordingDecode::beaconLine, this, &AudioActions::appendLine);
  // progress_ is a QPointer, so this check still holds once the dialog has been disposed. Permille
  // values fit the dialog's range of 0 to 1000.
  connect(recording_, &RecordingDecode::progress, this, [this](int permille) {
    if (progress_) progress_->setValue(permille);
  });
  // The dialog is disposed and the menu item re-enabled first. An empty error means success.
  connect(recording_, &RecordingDecode::finished, this, [this](const QString& error) {
    recordingEnded();
    if (error.isEmpty())
      emit status(tr("%1 decoded: %n beacon(s)", nullptr, heardBeacons_).arg(recordingPath_),
                  recordingPath_);
    else
      warn(tr("Open recording"), error);
  });
  levelsTimer_->setInterval(kLevelsEveryMilliseconds);
  connect(levelsTimer_, &QTimer::timeout, this, [this] { emit status(listeningStatus()); });
}

// The destructor is defined here, where LiveBeaconDecoder is complete, because unique_ptr needs
// the full type to delete it.
AudioActions::~AudioActions() = default;

QList<QAction*> AudioActions::menuActions() const {
  return {openRecordingAction_, listenAction_, stopListeningAction_};
}

void AudioActions::warn(const QString& title, const QString& text) {
  dialogs_->warn(window_, title, text);
}

void AudioActions::chooseRecording() {
  const QString path = dialogs_->openFileName(window_, tr("Open recording"), tr(kRecordingFilters));
  if (!path.isEmpty()) openRecording(path);
}

// Any running decode is cancelled first, so only one recording decodes at a time. The start time
// is taken as seconds in UTC and floored to a whole day, so a start of 90000 s becomes 86400 s.
bool AudioActions::openRecording(const QString& path) {
  cancelRecording();
  if (!recording_->start(path)) {
    warn(tr("Open recording"),
         tr("%1\n\nThe input box is left as it was.").arg(recording_->error()));
    return false;
  }
  recordingPath_ = path;
  heardBeacons_ = 0;
  // A recording of another day: its frames' HH:MM stamps fall on its date, unless the user chose
  // one or the input already has frames of its own.
  if (const auto start = recording_->startTime();
      start && !session_.passDateChosen() && session_.frameCount() == 0)
    session_.setPassDate(std::chrono::floor<std::chrono::days>(
        std::chrono::sys_seconds(std::chrono::seconds(*start))));
  // recordingEnded turns this back on.
  openRecordingAction_->setEnabled(false);
  progress_ = new QProgressDialog(tr("Decoding %1…").arg(QFileInfo(path).fileName()), tr("Cancel"),
                                  0, 1000, window_);
  progress_->setObjectName(QStringLiteral("RecordingProgress"));
  progress_->setWindowTitle(tr("Open recording"));
  // With auto reset and auto close off, reaching 1000 neither hides nor resets the dialog; only
  // recordingEnded disposes of it. A minimum duration of 0 shows it at once.
  progress_->setWindowModality(Qt::WindowModal);
  progress_->setAutoReset(false);
  progress_->setAutoClose(false);
  progress_->setMinimumDuration(0);
  progress_->setValue(0);
  connect(progress_, &QProgressDialog::canceled, this, [this] {
    // The running state is read before cancelling, because cancelling ends it. A Cancel after the
    // decode has finished reports nothing.
    const bool running = isDecodingRecording();
    cancelRecording();
    if (running)
      emit status(tr("Decoding %1 cancelled: %n beacon(s) kept", nullptr, heardBeacons_)
                      .arg(recordingPath_),
                  recordingPath_);
  });
  progress_->show();
  emit status(tr("Decoding %1").arg(path), path);
  return true;
}

bool AudioActions::isDecodingRecording() const {
  return recording_->isRunning();
}

// openRecording calls this even when nothing is decoding. In that case it only re-enables the menu
// item.
void AudioActions::cancelRecording() {
  recording_->cancel();
  recordingEnded();
}

void AudioActions::recordingEnded() {
  openRecordingAction_->setEnabled(true);
  if (progress_) {
    // Disconnecting first keeps a late canceled signal from reaching the lambdas above.
    // deleteLater is needed because this can run inside the dialog's own signal.
    progress_->disconnect(this);
    progress_->deleteLater();
    progress_ = nullptr;
  }
}

// Recording and live decoding both feed beacons through this.
void AudioActions::appendLine(const QByteArray& line) {
  ++heardBeacons_;
  // A beacon's line stands alone, whatever else appends to the input (a followed log).
  session_.startNewLine();
  session_.appendLiveText(line);
}

void AudioActions::chooseSoundInput() {
  // A test can set soundInputs_ to replace the system's device list.
  const QList<QAudioDevice> inputs = soundInputs_ ? soundInputs_() : QMediaDevices::audioInputs();
  if (inputs.isEmpty()) {
    warn(tr("Listen"), tr("No sound input was found: connect a sound card or a receiver's audio "
                          "and try again, or open a recording of it."));
    return;
  }
  if (std::unique_ptr<SoundSource> source = dialogs_->soundSource(window_, inputs))
    listen(std::move(source));
}

// A running listener is always stopped first, even when the new one fails to start. The beacon
// count is reset only on success.
bool AudioActions::listen(std::unique_ptr<SoundSource> source) {
  stopListening();
  auto listener = std::make_unique<LiveBeaconDecoder>(std::move(source));
  QString error;
  if (!listener->start(error)) {
    warn(tr("Listen"), error);
    return false;
  }
  listener_ = std::move(listener);
  heardBeacons_ = 0;
  connect(listener_.get(), &LiveBeaconDecoder::beaconLine, this, &AudioActions::appendLine);
  connect(listener_.get(), &LiveBeaconDecoder::failed, this, [this](const QString& failure) {
    const QString name = listener_->source().name();
    // The listener is inside its own signal: it goes once that has returned.
    listener_.release()->deleteLater();
    levelsTimer_->stop();
    listenAction_->setEnabled(true);
    stopListeningAction_->setEnabled(false);
    emit status(tr("Listening to %1 failed: %2").arg(name, failure));
  });
  listenAction_->setEnabled(false);
  stopListeningAction_->setEnabled(true);
  levelsTimer_->start();
  emit status(listeningStatus());
  return true;
}

void AudioActions::stopListening() {
  if (!listener_) return;
  // A beacon that had just ended is still decided and appended.
  listener_->stop();
  // The name is read before reset destroys the listener.
  const QString name = listener_->source().name();
  listener_.reset();
  levelsTimer_->stop();
  listenAction_->setEnabled(true);
  stopListeningAction_->setEnabled(false);
  emit status(tr("Stopped listening to %1").arg(name));
}

QString AudioActions::listeningStatus() const {
  if (!listener_) return {};
  const QString name = listener_->source().name();
  const AudioLevels levels = listener_->levels();
  // No tone means nothing has been heard yet. As an example, a tone of 699.6 Hz is shown as 700 Hz
  // after lround.
  if (levels.toneHz <= 0) return tr("Listening to %1: no tone yet").arg(name);
  // Between beacons the level is the last signal's; say how old it is, so a quiet band is not
  // read as a strong signal.
  if (levels.secondsSinceSignal >= kFreshSignalSeconds)
    return tr("Listening to %1: tone %2 Hz, last signal %3 dB %4 s ago, %n beacon(s)", nullptr,
              heardBeacons_)
        .arg(name)
        .arg(std::lround(levels.toneHz))
        .arg(std::lround(levels.snrDb))
        .arg(std::lround(levels.secondsSinceSignal));
  return tr("Listening to %1: tone %2 Hz, signal %3 dB, %n beacon(s)", nullptr, heardBeacons_)
      .arg(name)
      .arg(std::lround(levels.toneHz))
      .arg(std::lround(levels.snrDb));
}

}  // namespace brx1::ui
