// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// A recording decoded on a thread of its own, so that a window stays responsive through an hour
// of audio: the beacons come back as the log lines a Morse decoder would have printed, with the
// progress through the file, on the thread that started the decode.
//
// Cancel is final at once: after cancel() returns, no line of that decode is given out, even one
// the thread had found just before.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

namespace brx1 {

class RecordingDecode : public QObject {
  Q_OBJECT
 public:
  explicit RecordingDecode(QObject* parent = nullptr);
  // Cancels a decode that runs and waits for its thread.
  ~RecordingDecode() override;

  // Starts decoding the recording at `path`. False, with the reason in error(), when it cannot
  // be read as a recording the decoder takes; nothing is emitted then.
  bool start(const QString& path);
  // Ends the running decode: nothing more of it is emitted, finished() included.
  void cancel();
  bool isRunning() const { return running_; }
  const QString& error() const { return error_; }
  // The running or last recording's UTC start (its metadata or its name), seconds since 1970.
  std::optional<std::int64_t> startTime() const { return startTime_; }

 signals:
  // One decoded beacon: "HH:MM UTC BRX1 <payload>" (without a time when the start is unknown),
  // with its line end.
  void beaconLine(const QByteArray& line);
  // How far the decode is through the recording, 0 to 1000; none when the file does not say its
  // length.
  void progress(int permille);
  // The decode reached the end of the recording, or failed (`error`).
  void finished(const QString& error);

 private:
  void join();

  std::thread thread_;
  // Shared with the thread: set once, when its decode is no longer wanted.
  std::shared_ptr<std::atomic<bool>> stop_;
  int run_ = 0;  // numbers the decodes, so that a late event of an old one is dropped
  bool running_ = false;
  QString error_;
  std::optional<std::int64_t> startTime_;
};

}  // namespace brx1
