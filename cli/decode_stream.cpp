// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "cli/decode_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace brx1 {
namespace {

// The size of each read() of the input in DecodeStream.
constexpr std::size_t kReadChunk = std::size_t{128} << 10;  // as cli/input_reader.cpp

}  // namespace

// The header is written into the buffer first, and sent at once when someone waits for the output,
// before any frame exists.
RecordStream::RecordStream(const RecordWriter& writer, int outputFd, bool flushEveryChunk,
                           ScanMode mode)
    : writer_(writer),
      outputFd_(outputFd),
      flushEveryChunk_(flushEveryChunk),
      mode_(mode),
      scanner_(mode),
      out_(std::make_unique_for_overwrite<char[]>(kOutRoom)) {
  std::string header;
  writer_.appendHeader(header);
  appendText(header);
  if (flushEveryChunk_) write();
}

bool RecordStream::feed(std::string_view bytes) {
  // Without a carried-over remnant the bytes are scanned in place, with no copy.
  if (pending_.empty()) return scan(bytes, false);
  pending_.append(bytes);
  // Emptied into a local first, because scan() reassigns pending_ from the bytes it is given,
  // which must not be pending_ itself.
  const std::string joined = std::exchange(pending_, {});
  return scan(joined, false);
}

bool RecordStream::feedAudioLine(std::string_view line, double confidence) {
  // Set only for the duration of this one feed, so exactly this line's frames get the audio flag
  // and the confidence.
  audioConfidence_ = confidence;
  // The line end lets the scanner complete this line now rather than wait for the next chunk.
  const bool fed = feed(std::string(line) + "\n");
  audioConfidence_.reset();
  return fed;
}

bool RecordStream::finish() {
  // Scanning with atEnd ends a last line without its line end; scan()'s result is not needed
  // because write() also reports the recorded error.
  const std::string rest = std::exchange(pending_, {});
  scan(rest, true);
  return write();
}

void RecordStream::restart() {
  // The frame number, the repeat finder and the pass clock carry on; only the scanner and the
  // leftover text start over.
  scanner_ = BeaconScanner(mode_);
  pending_.clear();
}

bool RecordStream::scan(std::string_view bytes, bool atEnd) {
  // Once the output has failed, nothing more is scanned or written.
  if (outputError_ != 0) return false;
  // The frame by reference, its flags in a local, and the handler inlined into the scanner's
  // loops: called with the frame by value, or by reference but not inlined, the frame that the
  // scanner had just built field by field was read back in 16-byte loads, which the processor
  // cannot forward from the narrower stores, and every frame waited for them to reach the cache.
  const std::size_t used = scanner_.scan(
      bytes, atEnd, [&](const ScannedFrame& frame) __attribute__((always_inline)) {
        std::uint8_t flags = frame.flags;
        // Repeats are only looked for in Pass mode.
        if (mode_ == ScanMode::Pass && repeats_.repeats(frame.payload, frame.timeStamp))
          flags |= kRepeat;
        if (audioConfidence_) flags |= kAudio;
        // Decoded straight into the record: a copy of the 15-byte fields costs more than decoding.
        RecordFrame record;
        // Frames are numbered from 1, across restarts too.
        record.number = ++frameNumber_;
        record.timeStamp = frame.timeStamp;
        record.payload = frame.payload;
        record.flags = flags;
        record.valid = DecodeFields(frame.payload, record.raw);
        record.confidence = audioConfidence_;
        std::optional<UtcTime> decoderTime;
        if (flags & kDecoderTime) decoderTime = UtcTime(std::chrono::seconds(frame.decoderTime));
        const std::optional<UtcTime> fullTime =
            clock_ ? clock_->next(frame.timeStamp, decoderTime) : decoderTime;
        if (fullTime) record.fullTime = fullTime->time_since_epoch().count();
        append(record);
        if (observer_) {
          // A copy so the observer sees the repeat and audio flags the record got.
          ScannedFrame flagged = frame;
          flagged.flags = flags;
          observer_({frameNumber_, flagged, DecodedPayload{record.raw, record.valid}});
        }
      });
  // The unscanned tail is copied, since `bytes` may view a local string of feed().
  pending_.assign(bytes.substr(used));
  if (flushEveryChunk_) write();
  return outputError_ == 0;
}

void RecordStream::append(const RecordFrame& record) {
  // When the longest row might not fit behind what is buffered, the buffer is sent first; write()
  // always empties it.
  if (outSize_ + writer_.plainRowRoom(record) > kOutRoom) write();
  // Still false only when a row's room exceeds the whole buffer; that case, and writeFrame()
  // returning null, go the slower way through general_.
  if (writer_.plainRowRoom(record) <= kOutRoom - outSize_) {
    if (char* end = writer_.writeFrame(out_.get() + outSize_, record)) {
      outSize_ = static_cast<std::size_t>(end - out_.get());
      if (outSize_ >= kFlushAt) write();
      return;
    }
  }
  // Reused across rows, so its storage is allocated once.
  general_.clear();
  writer_.appendFrame(general_, record);
  appendText(general_);
}

void RecordStream::appendText(std::string_view text) {
  while (!text.empty()) {
    // A full buffer is sent before the rest of the text is copied in.
    if (outSize_ == kOutRoom) write();
    const std::size_t part = std::min(text.size(), kOutRoom - outSize_);
    std::memcpy(out_.get() + outSize_, text.data(), part);
    outSize_ += part;
    text.remove_prefix(part);
  }
  if (outSize_ >= kFlushAt) write();
}

bool RecordStream::write() {
  std::string_view text(out_.get(), outSize_);
  // A partial write loops for the rest; EINTR retries; any other error is kept and ends the loop.
  while (outputError_ == 0 && !text.empty()) {
    const ssize_t written = ::write(outputFd_, text.data(), text.size());
    if (written < 0) {
      if (errno != EINTR) outputError_ = errno;
      continue;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  // Emptied even after an error, so what was not written is dropped.
  outSize_ = 0;
  return outputError_ == 0;
}

Error InputReadError(const std::string& name, int error) {
  Error failure = Error::FromErrno(Error::Kind::Unreadable, name, error);
  failure.message = "cannot read '" + name + "': " + failure.reason;
  return failure;
}

Error RecordStream::outputError(const std::string& outputName) const {
  Error failure = Error::FromErrno(Error::Kind::Unwritable, outputName, outputError_);
  failure.message = "cannot write " + outputName + ": " + failure.reason;
  return failure;
}

Result<> DecodeStream(int inputFd, const std::string& inputName, int outputFd,
                      const std::string& outputName, const RecordWriter& writer) {
  RecordStream stream(writer, outputFd, false);
  const auto buffer = std::make_unique_for_overwrite<char[]>(kReadChunk);
  for (;;) {
    const ssize_t got = ::read(inputFd, buffer.get(), kReadChunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return InputReadError(inputName, errno);
    }
    // Reading stops at the end or once the output failed; finish() then returns false and names
    // the output error.
    if (got == 0 || !stream.feed({buffer.get(), static_cast<std::size_t>(got)})) break;
  }
  if (!stream.finish()) return stream.outputError(outputName);
  return {};
}

}  // namespace brx1
