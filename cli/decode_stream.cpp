// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "cli/decode_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace brx1 {
namespace {

constexpr std::size_t kReadChunk = 1 << 20;
constexpr std::size_t kFlushAt = 1 << 20;

}  // namespace

RecordStream::RecordStream(const RecordWriter& writer, int outputFd, bool flushEveryChunk,
                           ScanMode mode)
    : writer_(writer),
      outputFd_(outputFd),
      flushEveryChunk_(flushEveryChunk),
      mode_(mode),
      scanner_(mode) {
  out_.reserve(kFlushAt + 4096);
  writer_.appendHeader(out_);
  if (flushEveryChunk_) write();
}

bool RecordStream::feed(std::string_view bytes) {
  if (pending_.empty()) return scan(bytes, false);
  pending_.append(bytes);
  const std::string joined = std::exchange(pending_, {});
  return scan(joined, false);
}

bool RecordStream::feedAudioLine(std::string_view line, double confidence) {
  audioConfidence_ = confidence;
  const bool fed = feed(std::string(line) + "\n");
  audioConfidence_.reset();
  return fed;
}

bool RecordStream::finish() {
  const std::string rest = std::exchange(pending_, {});
  scan(rest, true);
  return write();
}

void RecordStream::restart() {
  scanner_ = BeaconScanner(mode_);
  pending_.clear();
}

bool RecordStream::scan(std::string_view bytes, bool atEnd) {
  if (outputError_ != 0) return false;
  const std::size_t used = scanner_.scan(bytes, atEnd, [&](ScannedFrame frame) {
    if (mode_ == ScanMode::Pass && repeats_.repeats(frame.payload, frame.timeStamp))
      frame.flags |= kRepeat;
    if (audioConfidence_) frame.flags |= kAudio;
    const DecodedPayload decoded = DecodePayload(frame.payload);
    std::optional<UtcTime> decoderTime;
    if (frame.flags & kDecoderTime) decoderTime = UtcTime(std::chrono::seconds(frame.decoderTime));
    const std::optional<UtcTime> fullTime =
        clock_ ? clock_->next(frame.timeStamp, decoderTime) : decoderTime;
    writer_.appendFrame(
        out_,
        {.number = ++frameNumber_,
         .timeStamp = frame.timeStamp,
         .payload = frame.payload,
         .raw = decoded.raw,
         .valid = decoded.valid,
         .flags = frame.flags,
         .fullTime = fullTime ? std::optional<std::int64_t>(fullTime->time_since_epoch().count())
                              : std::nullopt,
         .confidence = audioConfidence_});
    if (observer_) observer_({frameNumber_, frame, decoded});
    if (out_.size() >= kFlushAt) write();
  });
  pending_.assign(bytes.substr(used));
  if (flushEveryChunk_) write();
  return outputError_ == 0;
}

bool RecordStream::write() {
  std::string_view text = out_;
  while (outputError_ == 0 && !text.empty()) {
    const ssize_t written = ::write(outputFd_, text.data(), text.size());
    if (written < 0) {
      if (errno != EINTR) outputError_ = errno;
      continue;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  out_.clear();
  return outputError_ == 0;
}

std::string DecodeStream(int inputFd, const std::string& inputName, int outputFd,
                         const std::string& outputName, const RecordWriter& writer) {
  RecordStream stream(writer, outputFd, false);
  std::vector<char> buffer(kReadChunk);
  for (;;) {
    const ssize_t got = ::read(inputFd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return "cannot read '" + inputName + "': " + std::strerror(errno);
    }
    if (got == 0 || !stream.feed({buffer.data(), static_cast<std::size_t>(got)})) break;
  }
  if (!stream.finish())
    return "cannot write " + outputName + ": " + std::strerror(stream.outputError());
  return {};
}

}  // namespace brx1
