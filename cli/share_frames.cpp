// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "cli/share_frames.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <utility>

#include "decode/pass_scan.h"

namespace brx1 {
namespace {

SharingOptions ServiceOptions(const CliSharingOptions& options) {
  SharingOptions service;
  service.storeFolder = options.storeFolder;
  service.dryRun = options.dryRun;
  service.retryWhileRunning = false;  // one try per frame in a run; the queue keeps the rest
  return service;
}

std::string FrameLabel(std::uint64_t number) {
  return "frame " + std::to_string(number) + ": ";
}

}  // namespace

CliSharing::CliSharing(SharingStation station, CliSharingOptions options,
                       std::function<void(const std::string&)> say)
    : service_(std::move(station), ServiceOptions(options)),
      clock_(options.passDate),
      say_(std::move(say)) {
  connect(&service_, &SharingService::frameShared, this,
          [this](const QString& key) { report(key, "shared"); });
  connect(&service_, &SharingService::frameQueued, this,
          [this](const QString& key, const QString& reason) {
            ++failures_;
            report(key, "queued, " + reason.toStdString());
          });
  connect(&service_, &SharingService::frameRejected, this,
          [this](const QString& key, const QString& reason) {
            ++failures_;
            report(key, "rejected, " + reason.toStdString());
          });
  connect(&service_, &SharingService::requestPrinted, this, [this](const QString& text) {
    // Requests of this run's frames wait for their frame's line; the queue's are shown at once.
    if (submitting_)
      printed_.push_back(text);
    else
      say_("queued frame: not sent (dry run)\n" + text.toStdString());
  });
  connect(&service_, &SharingService::storeError, this,
          [this](const QString& message) { say_(message.toStdString()); });
}

void CliSharing::start() {
  service_.start();
}

void CliSharing::add(const StreamedFrame& frame) {
  std::optional<UtcTime> decoderTime;
  if (frame.scanned.flags & kDecoderTime)
    decoderTime = UtcTime(std::chrono::seconds(frame.scanned.decoderTime));
  batch_.push_back({.payload = std::string(frame.scanned.payload),
                    .time = clock_.next(frame.scanned.timeStamp, decoderTime),
                    .repeat = (frame.scanned.flags & kRepeat) != 0});
  batchNumbers_.push_back(frame.number);
}

void CliSharing::flush() {
  if (!batch_.empty()) {
    submitting_ = true;
    const std::vector<SharingService::Submitted> results = service_.submit(batch_);
    submitting_ = false;
    std::size_t nextPrinted = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
      const std::string label = FrameLabel(batchNumbers_[i]);
      const std::string key = results[i].key.toStdString();
      switch (results[i].kind) {
        case SharingService::Submitted::kSending:
          sending_.emplace(key, batchNumbers_[i]);
          break;
        case SharingService::Submitted::kPrinted:
          say_(label + "not sent (dry run) (" + key + ")\n" +
               (nextPrinted < printed_.size() ? printed_[nextPrinted++].toStdString() : ""));
          break;
        case SharingService::Submitted::kNotValid:
          say_(label +
               (batch_[i].repeat ? "not shared (repeat)" : "not shared (not a valid frame)"));
          break;
        case SharingService::Submitted::kNoTime:
          say_(label + "skipped (no time)");
          break;
        case SharingService::Submitted::kSharedBefore:
          say_(label + "shared before (" + key + ")");
          break;
        case SharingService::Submitted::kQueuedBefore:
          // When this run is trying the queue, its answer names the frame again.
          sending_.emplace(key, batchNumbers_[i]);
          say_(label + "queued before (" + key + ")");
          break;
        case SharingService::Submitted::kDuplicate:
          say_(label + "not shared (same frame as before) (" + key + ")");
          break;
      }
    }
    batch_.clear();
    batchNumbers_.clear();
    printed_.clear();
  }
  QCoreApplication::processEvents();
}

void CliSharing::finish() {
  flush();
  if (service_.isSettled()) return;
  QEventLoop loop;
  connect(&service_, &SharingService::settled, &loop, &QEventLoop::quit);
  loop.exec();
}

void CliSharing::report(const QString& key, const std::string& what) {
  const std::string keyText = key.toStdString();
  const auto frame = sending_.find(keyText);
  if (frame == sending_.end()) {
    say_("queued frame: " + what + " (" + keyText + ")");
    return;
  }
  say_(FrameLabel(frame->second) + what + " (" + keyText + ")");
  sending_.erase(frame);
}

}  // namespace brx1
