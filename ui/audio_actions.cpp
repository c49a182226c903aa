// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/audio_actions.h"

#include <QAction>
#include <QAudioDevice>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMediaDevices>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

#include "input/recording_decode.h"
#include "input/sound_source.h"
#include "session/pass_session.h"

namespace brx1::ui {
namespace {

const QString kRecordingFilters =
    QStringLiteral("Recordings (*.wav *.flac *.ogg *.oga *.opus);;All files (*)");

// How often the status line shows what the decoder hears while listening.
constexpr int kLevelsEveryMilliseconds = 500;

QAction* NewAction(const QString& text, const char* objectName, QObject* parent) {
  auto* action = new QAction(text, parent);
  action->setObjectName(QLatin1String(objectName));
  return action;
}

}  // namespace

AudioActions::AudioActions(PassSession& session, QWidget* window)
    : QObject(window),
      session_(session),
      window_(window),
      openRecordingAction_(
          NewAction(QStringLiteral("Open &recording…"), "MenuFileOpenRecording", this)),
      listenAction_(NewAction(QStringLiteral("L&isten…"), "MenuFileListen", this)),
      stopListeningAction_(
          NewAction(QStringLiteral("Stop listenin&g"), "MenuFileStopListening", this)),
      recording_(new RecordingDecode(this)),
      levelsTimer_(new QTimer(this)) {
  stopListeningAction_->setEnabled(false);
  connect(openRecordingAction_, &QAction::triggered, this, &AudioActions::chooseRecording);
  connect(listenAction_, &QAction::triggered, this, &AudioActions::chooseSoundInput);
  connect(stopListeningAction_, &QAction::triggered, this, &AudioActions::stopListening);
  connect(recording_, &RecordingDecode::beaconLine, this, &AudioActions::appendLine);
  connect(recording_, &RecordingDecode::progress, this, [this](int permille) {
    if (progress_) progress_->setValue(permille);
  });
  connect(recording_, &RecordingDecode::finished, this, [this](const QString& error) {
    recordingEnded();
    if (error.isEmpty())
      emit status(tr("%1 decoded: %n beacon(s)", nullptr, heardBeacons_).arg(recordingPath_),
                  recordingPath_);
    else
      warn(QStringLiteral("Open recording"), error);
  });
  levelsTimer_->setInterval(kLevelsEveryMilliseconds);
  connect(levelsTimer_, &QTimer::timeout, this, [this] { emit status(listeningStatus()); });
}

AudioActions::~AudioActions() = default;

QList<QAction*> AudioActions::menuActions() const {
  return {openRecordingAction_, listenAction_, stopListeningAction_};
}

void AudioActions::warn(const QString& title, const QString& text) {
  if (hooks_.warn)
    hooks_.warn(window_, title, text);
  else
    QMessageBox::warning(window_, title, text);
}

void AudioActions::chooseRecording() {
  const QString caption = QStringLiteral("Open recording");
  const QString path =
      hooks_.openFileName
          ? hooks_.openFileName(window_, caption, kRecordingFilters)
          : QFileDialog::getOpenFileName(window_, caption, QString(), kRecordingFilters);
  if (!path.isEmpty()) openRecording(path);
}

bool AudioActions::openRecording(const QString& path) {
  cancelRecording();
  if (!recording_->start(path)) {
    warn(QStringLiteral("Open recording"),
         QStringLiteral("%1\n\nThe input box is left as it was.").arg(recording_->error()));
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
  openRecordingAction_->setEnabled(false);
  progress_ = new QProgressDialog(QStringLiteral("Decoding %1…").arg(QFileInfo(path).fileName()),
                                  QStringLiteral("Cancel"), 0, 1000, window_);
  progress_->setObjectName(QStringLiteral("RecordingProgress"));
  progress_->setWindowTitle(QStringLiteral("Open recording"));
  progress_->setWindowModality(Qt::WindowModal);
  progress_->setAutoReset(false);
  progress_->setAutoClose(false);
  progress_->setMinimumDuration(0);
  progress_->setValue(0);
  connect(progress_, &QProgressDialog::canceled, this, [this] {
    const bool running = isDecodingRecording();
    cancelRecording();
    if (running)
      emit status(tr("Decoding %1 cancelled: %n beacon(s) kept", nullptr, heardBeacons_)
                      .arg(recordingPath_),
                  recordingPath_);
  });
  progress_->show();
  emit status(QStringLiteral("Decoding %1").arg(path), path);
  return true;
}

bool AudioActions::isDecodingRecording() const {
  return recording_->isRunning();
}

void AudioActions::cancelRecording() {
  recording_->cancel();
  recordingEnded();
}

void AudioActions::recordingEnded() {
  openRecordingAction_->setEnabled(true);
  if (progress_) {
    progress_->disconnect(this);
    progress_->deleteLater();
    progress_ = nullptr;
  }
}

void AudioActions::appendLine(const QByteArray& line) {
  ++heardBeacons_;
  // A beacon's line stands alone, whatever else appends to the input (a followed log).
  session_.startNewLine();
  session_.appendLiveText(line);
}

void AudioActions::chooseSoundInput() {
  std::unique_ptr<SoundSource> source =
      hooks_.chooseSoundSource ? hooks_.chooseSoundSource(window_) : askSoundSource();
  if (source) listen(std::move(source));
}

std::unique_ptr<SoundSource> AudioActions::askSoundSource() {
  const QList<QAudioDevice> inputs =
      hooks_.soundInputs ? hooks_.soundInputs() : QMediaDevices::audioInputs();
  if (inputs.isEmpty()) {
    warn(QStringLiteral("Listen"),
         QStringLiteral("No sound input was found: connect a sound card or a receiver's audio "
                        "and try again, or open a recording of it."));
    return nullptr;
  }
  QDialog dialog(window_);
  dialog.setObjectName(QStringLiteral("ListenDialog"));
  dialog.setWindowTitle(QStringLiteral("Listen"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Decode beacons live from this sound input:")));
  auto* list = new QComboBox(&dialog);
  list->setObjectName(QStringLiteral("SoundInputs"));
  const QAudioDevice preferred = QMediaDevices::defaultAudioInput();
  for (const QAudioDevice& input : inputs) {
    list->addItem(input.description());
    if (input == preferred) list->setCurrentIndex(list->count() - 1);
  }
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  return std::make_unique<SoundCardSource>(inputs.value(list->currentIndex()));
}

bool AudioActions::listen(std::unique_ptr<SoundSource> source) {
  stopListening();
  auto listener = std::make_unique<LiveBeaconDecoder>(std::move(source));
  QString error;
  if (!listener->start(error)) {
    warn(QStringLiteral("Listen"), error);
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
    emit status(QStringLiteral("Listening to %1 failed: %2").arg(name, failure));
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
  const QString name = listener_->source().name();
  listener_.reset();
  levelsTimer_->stop();
  listenAction_->setEnabled(true);
  stopListeningAction_->setEnabled(false);
  emit status(QStringLiteral("Stopped listening to %1").arg(name));
}

QString AudioActions::listeningStatus() const {
  if (!listener_) return {};
  const QString name = listener_->source().name();
  const AudioLevels levels = listener_->levels();
  if (levels.toneHz <= 0) return QStringLiteral("Listening to %1: no tone yet").arg(name);
  return tr("Listening to %1: tone %2 Hz, signal %3 dB, %n beacon(s)", nullptr, heardBeacons_)
      .arg(name)
      .arg(std::lround(levels.toneHz))
      .arg(std::lround(levels.snrDb));
}

}  // namespace brx1::ui
