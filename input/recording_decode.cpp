// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "input/recording_decode.h"

#include <QFile>
#include <vector>

#include "audio/beacon_decoder.h"
#include "audio/recording_file.h"
#include "audio/recording_time.h"

namespace brx1 {

RecordingDecode::RecordingDecode(QObject* parent) : QObject(parent) {}

RecordingDecode::~RecordingDecode() {
  // Cancelling here joins the thread before the object goes, since the thread's lambda and its
  // queued deliveries hold `this`.
  cancel();
}

void RecordingDecode::join() {
  if (thread_.joinable()) thread_.join();
}

bool RecordingDecode::start(const QString& path) {
  // A joinable std::thread must be joined before thread_ is assigned again, or std::terminate is
  // called; cancel() stops and joins any earlier decode.
  cancel();
  auto recording = std::make_unique<RecordingFile>(QFile::encodeName(path).toStdString());
  if (recording->error()) {
    error_ = QString::fromStdString(recording->error()->message);
    return false;
  }
  error_.clear();
  startTime_ = recording->startTime();
  // Each decode gets its own flag, and the thread keeps its own copy of the pointer, so a new
  // start() never clears an old decode's stop.
  stop_ = std::make_shared<std::atomic<bool>>(false);
  running_ = true;
  const int run = ++run_;
  // The thread hands its news to this object's thread; each lands only while its decode is
  // still the one running.
  auto post = [this, run](auto deliver) {
    QMetaObject::invokeMethod(
        this,
        [this, run, deliver] {
          // This runs on this object's thread: an event from a cancelled or replaced decode finds
          // run_ changed or running_ false and is dropped.
          if (run == run_ && running_) deliver();
        },
        Qt::QueuedConnection);
  };
  thread_ =
      std::thread([this, post, stop = stop_, file = std::move(recording), start = startTime_] {
        AudioBeaconDecoder decoder(file->sampleRate());
        decoder.onBeacon([&](const AudioBeacon& beacon) {
          QByteArray line = QByteArray::fromStdString(BeaconLogLine(beacon, start)) + '\n';
          post([this, line] { emit beaconLine(line); });
        });
        const std::int64_t length = file->length();
        std::int64_t read = 0;
        int shown = -1;
        std::vector<float> mono;
        while (!*stop && file->read(mono)) {
          decoder.feed(mono.data(), mono.size());
          read += std::int64_t(mono.size());
          const int permille =
              length > 0 ? int(std::min<std::int64_t>(1000, read * 1000 / length)) : 0;
          if (length > 0 && permille != shown) {
            shown = permille;
            post([this, permille] { emit progress(permille); });
          }
        }
        // A cancelled decode ends here: no finish, and no finished() is posted.
        if (*stop) return;
        decoder.finish();
        const QString error =
            file->error() ? QString::fromStdString(file->error()->message) : QString();
        post([this, error] {
          // The thread has posted its last event, so join() waits only for it to return.
          running_ = false;
          join();
          emit finished(error);
        });
      });
  return true;
}

void RecordingDecode::cancel() {
  if (stop_) *stop_ = true;
  running_ = false;
  join();
}

}  // namespace brx1
