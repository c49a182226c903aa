// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Live audio for the beacon decoder: a source of mono samples (a sound card's input through Qt
// Multimedia, or whatever a test feeds), and the decoder that listens to one and hands out each
// beacon as its log line once the beacon has ended.
#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "audio/beacon_decoder.h"

class QAudioSource;
class QIODevice;

namespace brx1 {

// Where live samples come from.
class SoundSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Starts delivering samples; false, with the reason in `error`, when it cannot.
  virtual bool start(QString& error) = 0;
  virtual void stop() = 0;
  // Samples per second, fixed once start() succeeded.
  virtual int sampleRate() const = 0;
  // What the status line calls it.
  virtual QString name() const = 0;

 signals:
  // Mono samples, -1 to 1, in the order they were heard.
  void samplesArrived(const QList<float>& samples);
  // The source stopped by itself (the device went away).
  void failed(const QString& error);
};

// A sound card's input (or any audio input Qt Multimedia offers), read as it arrives.
class SoundCardSource : public SoundSource {
  Q_OBJECT
 public:
  explicit SoundCardSource(const QAudioDevice& device, QObject* parent = nullptr);
  ~SoundCardSource() override;
  bool start(QString& error) override;
  void stop() override;
  int sampleRate() const override { return format_.sampleRate(); }
  QString name() const override { return device_.description(); }

 private:
  void readAvailable();

  QAudioDevice device_;
  QAudioFormat format_;
  QAudioSource* source_ = nullptr;
  QIODevice* io_ = nullptr;
};

// The beacon decoder listening to a source.
class LiveBeaconDecoder : public QObject {
  Q_OBJECT
 public:
  // Takes the source's samples from start() on; the beacons' times count from then.
  explicit LiveBeaconDecoder(std::unique_ptr<SoundSource> source, QObject* parent = nullptr);
  ~LiveBeaconDecoder() override;

  bool start(QString& error);
  void stop();
  bool isListening() const { return decoder_ != nullptr; }
  const SoundSource& source() const { return *source_; }
  // What the decoder hears now: the tone and the signal's level.
  AudioLevels levels() const { return decoder_ ? decoder_->levels() : AudioLevels{}; }

 signals:
  // One decoded beacon, "HH:MM UTC BRX1 <payload>" with its line end.
  void beaconLine(const QByteArray& line);
  // The source failed; listening has stopped.
  void failed(const QString& error);

 private:
  std::unique_ptr<SoundSource> source_;
  std::unique_ptr<AudioBeaconDecoder> decoder_;
  std::int64_t startTime_ = 0;
};

}  // namespace brx1
