// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The streaming side of brx1-decode: a log read in chunks, every frame written as soon as its line
// ends, so memory stays flat however large the log is. The frames are exactly those the window
// finds in the same text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"
#include "decode/beacon_scanner.h"
#include "decode/frame_times.h"
#include "decode/payload_decoder.h"
#include "present/record_format.h"

namespace brx1 {

// One frame as the stream hands it on, besides writing its record.
struct StreamedFrame {
  std::uint64_t number;
  const ScannedFrame& scanned;  // payload, time stamp, flags (the repeat flag included)
  const DecodedPayload& decoded;
};

// Scanner, records and output in one: bytes go in, records come out on a file descriptor.
class RecordStream {
 public:
  // `flushEveryChunk`: write the records of each chunk as soon as it is scanned (a pipe, a
  // terminal, a followed file: someone is waiting for them); otherwise collect up to 128 KiB.
  RecordStream(const RecordWriter& writer, int outputFd, bool flushEveryChunk,
               ScanMode mode = ScanMode::Line);

  // The date of the pass the user gave: frames then carry their full times (shown by the text
  // format). Without it only a frame with a decoder's time has one.
  void setPassDate(UtcDate date) { clock_.emplace(date); }

  // Called for every frame, after its record was appended.
  void onFrame(std::function<void(const StreamedFrame&)> observer) {
    observer_ = std::move(observer);
  }

  // Scans the next bytes of the input. A line, or a character, cut at the chunk's end waits for
  // the rest. Returns false once the output failed (outputError() then tells why).
  bool feed(std::string_view bytes);
  // One line that this program made from a beacon it decoded from audio (a line of its own):
  // its frames carry the flag audio and the confidence.
  bool feedAudioLine(std::string_view line, double confidence);
  // The input ended: its last line ends too, and everything is written.
  bool finish();
  // The input starts again from its first byte (a followed log that a decoder restarted): what
  // was left of the old text is dropped; the frames keep counting.
  void restart();

  // Why the output failed, once feed() or finish() returned false: "cannot write <outputName>:
  // <reason>", with the system's error.
  Error outputError(const std::string& outputName = "standard output") const;
  std::uint64_t frames() const { return frameNumber_; }

 private:
  // Records are collected in out_ and written once kFlushAt bytes are there; a row is written in
  // place (RecordWriter::writeFrame), with room for the longest row behind kFlushAt. 128 KiB, not
  // more: every page of the buffer faults once (see kReadChunk in cli/input_reader.cpp).
  static constexpr std::size_t kFlushAt = std::size_t{128} << 10;
  static constexpr std::size_t kOutRoom = kFlushAt + (64 << 10);

  bool scan(std::string_view bytes, bool atEnd);
  void append(const RecordFrame& record);
  void appendText(std::string_view text);
  bool write();

  const RecordWriter& writer_;
  int outputFd_;
  bool flushEveryChunk_;
  ScanMode mode_;
  std::optional<FrameClock> clock_;
  BeaconScanner scanner_;
  RepeatFinder repeats_;
  std::string pending_;  // the start of a character that the next chunk completes
  std::unique_ptr<char[]> out_;
  std::size_t outSize_ = 0;
  std::string general_;  // a row rendered field by field, on its way into out_
  std::uint64_t frameNumber_ = 0;
  std::optional<double> audioConfidence_;  // while an audio line is scanned
  int outputError_ = 0;
  std::function<void(const StreamedFrame&)> observer_;
};

// The error of an input that cannot be read: "cannot read '<name>': <reason>".
Error InputReadError(const std::string& name, int error);

// Decodes everything readable from inputFd and writes the writer's header and records to
// outputFd, buffered. The error names the input or the output by the names given.
Result<> DecodeStream(int inputFd, const std::string& inputName, int outputFd,
                      const std::string& outputName, const RecordWriter& writer);

}  // namespace brx1
