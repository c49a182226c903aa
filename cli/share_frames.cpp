// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "cli/share_frames.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>

#include <utility>

#include "decode/pass_scan.h"

namespace brx1 {
namespace {

// Each frame gets one try in a run; a failure stays in the store for a later run and is not
// retried here.
SharingOptions ServiceOptions(const CliSharingOptions& options) {
  SharingOptions service;
  service.storeFolder = options.storeFolder;
  service.dryRun = options.dryRun;
  service.retryWhileRunning = false;  // one try per frame in a run; the store keeps the rest
  return service;
}

// Gives the prefix of a frame's line, such as "frame 12: ".
std::string FrameLabel(std::uint64_t number) {
  return "frame " + std::to_string(number) + ": ";
}

// The clock is cut to whole seconds before the UTC time is built from it.
UtcTime NowUtc() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

}  // namespace

// Saves the offset, rewinds, and decodes the file into /dev/null through a RecordStream of its
// own, so the records are thrown away and only the frame callback matters. If the offset cannot be
// read, /dev/null cannot be opened or the rewind fails, the answer is false.
bool NeedsPassDate(int fd, const RecordWriter& writer, ScanMode mode) {
  const off_t start = ::lseek(fd, 0, SEEK_CUR);
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (start < 0 || devNull < 0 || ::lseek(fd, 0, SEEK_SET) < 0) {
    if (devNull >= 0) ::close(devNull);
    return false;
  }
  RecordStream stream(writer, devNull, false, mode);
  bool needs = false;
  stream.onFrame([&](const StreamedFrame& frame) {
    // A frame needs the date when its line has no decoder time and its stamp yields a time; the
    // clock is asked only whether the stamp yields a time at all.
    if (!(frame.scanned.flags & kDecoderTime) &&
        FrameClock(UtcDate{}).next(frame.scanned.timeStamp))
      needs = true;
  });
  char buffer[1 << 16];
  // Reading stops at the first frame that needs the date.
  for (ssize_t got; !needs && (got = ::read(fd, buffer, sizeof buffer)) > 0;)
    stream.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
  // Once a frame has decided the answer, the rest is not needed; otherwise the stream is finished,
  // as the reading loops finish theirs.
  if (!needs) stream.finish();
  ::close(devNull);
  ::lseek(fd, start, SEEK_SET);
  return needs;
}

std::optional<UtcTime> ArrivalTime(std::string_view timeStamp, std::optional<UtcTime> decoderTime,
                                   UtcTime arrival) {
  // A decoder time wins; only without one is the stamp placed on the arrival's UTC day.
  if (decoderTime) return decoderTime;
  std::optional<UtcTime> time =
      FrameClock(std::chrono::floor<std::chrono::days>(arrival)).next(timeStamp);
  // A stamp of 11:00 arriving at 00:30 is 10.5 hours ahead and stays on that day; a stamp more
  // than 12 hours ahead belongs to the day before.
  if (time && *time > arrival + std::chrono::hours(12)) *time -= std::chrono::days(1);
  return time;
}

CliSharing::CliSharing(SharingStation station, CliSharingOptions options,
                       std::function<void(const std::string&)> say)
    : service_(std::move(station), ServiceOptions(options)), say_(std::move(say)) {
  // With --date, every frame's time comes from this clock; without it, each frame's time comes
  // from when its line arrived.
  if (options.passDate) clock_.emplace(*options.passDate);
  connect(&service_, &SharingService::frameShared, this,
          [this](const QString& key) { report(key, "shared"); });
  connect(&service_, &SharingService::frameQueued, this,
          [this](const QString& key, const QString& reason) {
            // Queued, rejected and store failures are counted, so allShared() turns false and the
            // run ends with status 1.
            ++failures_;
            report(key, "queued, " + reason.toStdString());
          });
  connect(&service_, &SharingService::frameRejected, this,
          [this](const QString& key, const QString& reason) {
            ++failures_;
            report(key, "rejected, " + reason.toStdString());
          });
  // In a dry run the service prints each request as it is submitted; while submit() runs, the
  // requests are held so that flush() can print each one under its frame's line.
  connect(&service_, &SharingService::requestPrinted, this, [this](const QString& text) {
    // Requests of this run's frames wait for their frame's line; the queue's are shown at once.
    if (submitting_)
      printed_.push_back(text);
    else
      say_("queued frame: not sent (dry run)\n" + text.toStdString());
  });
  connect(&service_, &SharingService::storeError, this, [this](const Error& error) {
    ++failures_;
    say_(error.message);
  });
  connect(&service_, &SharingService::warning, this,
          [this](const QString& message) { say_("warning: " + message.toStdString()); });
}

bool CliSharing::start() {
  return service_.start();
}

void CliSharing::add(const StreamedFrame& frame) {
  std::optional<UtcTime> decoderTime;
  if (frame.scanned.flags & kDecoderTime)
    decoderTime = UtcTime(std::chrono::seconds(frame.scanned.decoderTime));
  // batch_ and batchNumbers_ grow together, so entry i of each is the same frame.
  batch_.push_back({.payload = std::string(frame.scanned.payload),
                    .time = clock_ ? clock_->next(frame.scanned.timeStamp, decoderTime)
                                   : ArrivalTime(frame.scanned.timeStamp, decoderTime, NowUtc()),
                    .repeat = (frame.scanned.flags & kRepeat) != 0});
  batchNumbers_.push_back(frame.number);
}

void CliSharing::flush() {
  // Nothing is submitted for an empty batch, but events are still processed below.
  if (!batch_.empty()) {
    submitting_ = true;
    const std::vector<SharingService::Submitted> results = service_.submit(batch_);
    submitting_ = false;
    std::size_t nextPrinted = 0;
    // The i-th result answers the i-th frame of the batch, so the frame's number is read at the
    // same index.
    for (std::size_t i = 0; i < results.size(); ++i) {
      const std::string label = FrameLabel(batchNumbers_[i]);
      const std::string key = results[i].key.toStdString();
      switch (results[i].kind) {
        case SharingService::Submitted::kSending:
          // The key is kept so that the later answer, which arrives through report(), can name
          // this run's frame number.
          sending_.emplace(key, batchNumbers_[i]);
          break;
        case SharingService::Submitted::kPrinted:
          // Printed requests are taken in order, one for each printed result; when none is left,
          // only the label line is written.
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
          // When this run is sending it from the queue, its answer names the frame again.
          sending_.emplace(key, batchNumbers_[i]);
          say_(label + "queued before (" + key + ")");
          break;
        case SharingService::Submitted::kRejectedBefore:
          say_(label + "rejected before (" + key + ")");
          break;
        case SharingService::Submitted::kDuplicate:
          say_(label + "not shared (same frame as before) (" + key + ")");
          break;
        case SharingService::Submitted::kNotStored:
          // A frame that cannot be stored counts as a failure.
          ++failures_;
          say_(label + "not shared: the store cannot be written (" + key + ")");
          break;
      }
    }
    // The three lists are cleared together so that the next batch's indexes line up again.
    batch_.clear();
    batchNumbers_.clear();
    printed_.clear();
  }
  // Lets the network deliver its answers, which call report(), between reads.
  QCoreApplication::processEvents();
}

void CliSharing::finish() {
  flush();
  // A service that has already settled needs no wait; otherwise the local loop runs until
  // settled() quits it.
  if (service_.isSettled()) return;
  QEventLoop loop;
  connect(&service_, &SharingService::settled, &loop, &QEventLoop::quit);
  loop.exec();
}

void CliSharing::report(const QString& key, const std::string& what) {
  const std::string keyText = key.toStdString();
  const auto frame = sending_.find(keyText);
  // A key that this run did not send belongs to a frame that an earlier run queued.
  if (frame == sending_.end()) {
    say_("queued frame: " + what + " (" + keyText + ")");
    return;
  }
  say_(FrameLabel(frame->second) + what + " (" + keyText + ")");
  // The key is erased once reported, so the map holds only frames still waiting for an answer.
  sending_.erase(frame);
}

}  // namespace brx1
