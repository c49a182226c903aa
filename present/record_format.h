// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Record formats: a decoded frame as a CSV row, as a JSON object on one line, or as a block of the
// texts the window shows. brx1-decode writes them; the window saves frames with the same writer.
//
// A frame's channels are mostly one-byte fields, so each has only 256 possible values. The writer
// renders every channel's text for each of them once, when it is made, with the same code that
// renders a single value. Fields read from one byte (the mode and the cause of safe mode) and
// pairs of one-digit counters share one table, keyed by both, so that a row is a dozen copied
// texts: its opening with the frame number, the time stamp and the payload, and one slot per
// group of channels. Rows whose time stamp or payload needs quoting, escaping or UTF-8 repair are
// rendered field by field instead.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/channel_table.h"
#include "decode/pass_scan.h"
#include "decode/payload_decoder.h"
#include "present/decimal_text.h"
#include "present/slot_texts.h"

namespace brx1 {

enum class RecordFormat { Csv, JsonLines, Text };

// One decoded frame as the formats see it. Further per-frame facts become further members with
// defaults, so callers that name the members they set keep compiling.
struct RecordFrame {
  std::uint64_t number = 0;  // counts from 1
  std::string_view timeStamp;
  std::string_view payload;
  RawFields raw;
  bool valid = false;      // all 24 payload characters are hexadecimal digits
  std::uint8_t flags = 0;  // FrameFlag bits, written when the writer writes flags
  // The frame's full UTC time in seconds since 1970, when its date is known (a decoder's prefix,
  // or a pass date the user gave): the text format then shows the date before the time.
  std::optional<std::int64_t> fullTime = std::nullopt;
  // A frame decoded from audio: how sure the decoder is of its weakest letter, 0 to 1.
  std::optional<double> confidence = std::nullopt;
};

// Appends records in one format to a text buffer that the caller flushes as it likes.
class RecordWriter {
 public:
  // `withFlags` (the pass scan): each record also says the frame's flags, in a last CSV column
  // "flags" (joined by ';', empty for none), a JSON array "flags", or after a text block's
  // heading. The line scan's records stay as they always were.
  RecordWriter(RecordFormat format, const ChannelTableSlots& channels, bool withFlags = false);

  RecordFormat format() const { return format_; }

  // Records of frames decoded from audio: each also says its confidence, in a CSV column
  // "confidence" after the flags, a JSON number "confidence", or after a text block's heading.
  // Such frames always carry a flag (audio), so none of them is a plain row.
  void writeConfidence() { withConfidence_ = true; }

  // What comes before the first record: the CSV header line; nothing in the other formats.
  void appendHeader(std::string& out) const;

  // One frame's record.
  void appendFrame(std::string& out, const RecordFrame& frame) const;

  // Renders every row field by field, the way unusual rows are: the plain twin that the
  // table-driven rows are tested and measured against.
  void useGeneralPathOnly() { plainRows_ = false; }

  // The most bytes writeFrame() may write for `frame`, past the record's end included.
  std::size_t plainRowRoom(const RecordFrame& frame) const {
    return plainRowRoom_ + frame.timeStamp.size() + frame.payload.size();
  }
  // Writes the same record as appendFrame() at `to`, which has plainRowRoom(frame) bytes of room,
  // and returns the record's end; the bytes after it are scratch. Returns nullptr, with nothing
  // of use written, for a row that appendFrame() must render field by field. The room is neither
  // cleared nor resized row by row, as appendFrame() must do with a string (its plain twin):
  // CSV 46.1 -> 40.7 ns and JSON lines 56.8 -> 44.8 ns a frame (cli_bench WriteRecords against
  // WriteRecordsInPlace, medians of 3, same run, shared 2-core machine).
  char* writeFrame(char* to, const RecordFrame& frame) const;

  // Memory the plain rows' tables take: what a row reads besides the frame.
  std::size_t rowTableBytes() const;

 private:
  // Appends the frame's row from texts when its time stamp and payload are plain; returns false
  // (and leaves out as it was) when they are not.
  bool appendPlainRow(std::string& out, const RecordFrame& frame) const;
  char* writePlainRow(char* to, const RecordFrame& frame) const;
  template <int group>
  char* writeGroup(char* to, const RecordFrame& frame) const;
  void appendFrameGeneral(std::string& out, const RecordFrame& frame) const;
  void appendChannel(std::string& out, int channel, const RawFields& raw) const;
  void appendCsv(std::string& out, const RecordFrame& frame) const;
  void appendJson(std::string& out, const RecordFrame& frame) const;
  void appendText(std::string& out, const RecordFrame& frame) const;

  void appendFlags(std::string& out, std::uint8_t flags) const;
  void appendConfidence(std::string& out, std::optional<double> confidence) const;
  // What ends a record: its valid field and, when written, its flags.
  void appendEnd(std::string& out, bool valid, std::uint8_t flags,
                 std::optional<double> confidence = std::nullopt) const;

  RecordFormat format_;
  bool withFlags_;
  bool withConfidence_ = false;
  std::array<std::string, kChannelsInUse> captions_;    // "Battery Temp [C]"
  std::array<std::string, kChannelsInUse> jsonKeys_;    // captions as JSON strings
  std::array<std::string, kChannelsInUse> textLabels_;  // names without blanks, padded
  std::array<std::string, kChannelsInUse> units_;

  // Plain rows: the format's texts around the stamp and the payload, and the channels' texts in
  // groups, one copied slot a group. A group's slot holds, for each value of its key (a byte, or
  // two one-digit fields), the text of its fields with their separators, keys or labels and
  // units, and the fixed texts next to it: what ends a payload before the first group, the
  // on-board timer's texts around its number, what ends a record after the last.
  static constexpr int kRowGroups = 9;
  bool plainRows_ = true;  // every channel's field could be put into texts
  SlotTexts rowPieces_;
  std::array<SlotTexts, kRowGroups> groupTexts_;
  // Added to a group's key for a valid frame: its slots differ by validity (the first and the
  // last group's), or 0.
  std::array<std::uint32_t, kRowGroups> validStride_{};
  bool timerDuration_ = false;    // the on-board timer's duration follows its number
  std::size_t plainRowRoom_ = 0;  // bytes a plain row may write besides its stamp and payload
  // The row's opening with the frame number, counted on from the last plain row. A writer is
  // used by one thread at a time; the window makes its own to save frames.
  mutable CountingText rowOpening_{"", ""};
};

// Appends text as a JSON string, quotes included: quote, backslash and control characters
// escaped, every byte that does not begin a well-formed UTF-8 sequence as U+FFFD, everything
// else as it is.
void AppendJsonString(std::string& out, std::string_view text);

// Appends text for a terminal: control characters (C0 but LF, DEL, and C1) written visibly as
// "\x1b" or "\u009b", so that a log cannot move the cursor or change colours; every byte that
// does not begin a well-formed UTF-8 sequence as U+FFFD.
void AppendVisibleText(std::string& out, std::string_view text);

}  // namespace brx1
