// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "input/sound_source.h"

#include <QAudioSource>
#include <QDateTime>
#include <QIODevice>
#include <algorithm>

#include "audio/recording_time.h"

namespace brx1 {
namespace {

// The format asked of a sound card: mono (or the device's channels, mixed down), 16-bit, at the
// device's own rate when the decoder takes it, else the first of these it offers.
QAudioFormat FormatFor(const QAudioDevice& device) {
  QAudioFormat format = device.preferredFormat();
  format.setSampleFormat(QAudioFormat::Int16);
  if (device.maximumChannelCount() >= 1 && device.minimumChannelCount() <= 1)
    format.setChannelCount(1);
  const int preferred = format.sampleRate();
  if (preferred < kLowestSampleRate || preferred > kHighestSampleRate ||
      !device.isFormatSupported(format)) {
    for (int rate : {48000, 44100, 22050, 16000, 11025, 8000}) {
      format.setSampleRate(rate);
      if (device.isFormatSupported(format)) break;
    }
  }
  return format;
}

}  // namespace

SoundCardSource::SoundCardSource(const QAudioDevice& device, QObject* parent)
    : SoundSource(parent), device_(device), format_(FormatFor(device)) {}

SoundCardSource::~SoundCardSource() {
  stop();
}

bool SoundCardSource::start(QString& error) {
  stop();
  if (device_.isNull() || !device_.isFormatSupported(format_)) {
    error = QStringLiteral(
                "%1 offers no format the decoder takes (mono or stereo, 16-bit, "
                "8000 to 48000 Hz)")
                .arg(name());
    return false;
  }
  source_ = new QAudioSource(device_, format_, this);
  // A tenth of a second per read: the decoder hears the sound card with little delay.
  source_->setBufferSize(format_.bytesForDuration(100000));
  io_ = source_->start();
  if (io_ == nullptr || source_->error() != QAudio::NoError) {
    error = QStringLiteral("%1 cannot be opened").arg(name());
    stop();
    return false;
  }
  connect(io_, &QIODevice::readyRead, this, &SoundCardSource::readAvailable);
  connect(source_, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
    if (state == QAudio::StoppedState && source_->error() != QAudio::NoError)
      emit failed(QStringLiteral("%1 stopped delivering sound").arg(name()));
  });
  return true;
}

void SoundCardSource::stop() {
  if (source_ == nullptr) return;
  source_->disconnect(this);
  source_->stop();
  source_->deleteLater();
  source_ = nullptr;
  io_ = nullptr;
}

void SoundCardSource::readAvailable() {
  const QByteArray bytes = io_->readAll();
  const int channels = std::max(1, format_.channelCount());
  const int frameBytes = format_.bytesPerFrame();
  if (frameBytes <= 0) return;
  QList<float> mono(bytes.size() / frameBytes);
  const char* at = bytes.constData();
  for (float& sample : mono) {
    float sum = 0;
    for (int c = 0; c < channels; ++c, at += format_.bytesPerSample())
      sum += format_.normalizedSampleValue(at);
    sample = sum / float(channels);
  }
  if (!mono.isEmpty()) emit samplesArrived(mono);
}

LiveBeaconDecoder::LiveBeaconDecoder(std::unique_ptr<SoundSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)) {
  connect(source_.get(), &SoundSource::samplesArrived, this, [this](const QList<float>& samples) {
    if (decoder_) decoder_->feed(samples.constData(), std::size_t(samples.size()));
  });
  connect(source_.get(), &SoundSource::failed, this, [this](const QString& error) {
    stop();
    emit failed(error);
  });
}

LiveBeaconDecoder::~LiveBeaconDecoder() {
  // Nothing is decided any more: no one is left to take it.
  if (decoder_) source_->stop();
}

bool LiveBeaconDecoder::start(QString& error) {
  stop();
  if (!source_->start(error)) return false;
  const int rate = source_->sampleRate();
  if (rate < kLowestSampleRate || rate > kHighestSampleRate) {
    source_->stop();
    error = QStringLiteral("%1 delivers %2 samples a second; the decoder takes 8000 to 48000")
                .arg(source_->name())
                .arg(rate);
    return false;
  }
  startTime_ = QDateTime::currentSecsSinceEpoch();
  decoder_ = std::make_unique<AudioBeaconDecoder>(rate);
  decoder_->onBeacon([this](const AudioBeacon& beacon) {
    emit beaconLine(QByteArray::fromStdString(BeaconLogLine(beacon, startTime_)) + '\n');
  });
  return true;
}

void LiveBeaconDecoder::stop() {
  if (!decoder_) return;
  source_->stop();
  // What was heard last is decided: a beacon that had just ended still comes.
  decoder_->finish();
  decoder_.reset();
}

}  // namespace brx1
