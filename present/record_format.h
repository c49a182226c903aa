// Record formats: a decoded frame as a CSV row, as a JSON object on one line, or as a block of the
// texts the window shows. brx1-decode writes them; the window saves frames with the same writer.
//
// A frame's channels are mostly one-byte fields, so each has only 256 possible values. The writer
// renders every channel's text for each of them once, when it is made, with the same code that
// renders a single value, and a row is then a number, two copied texts and a table lookup per
// channel. Rows whose time stamp or payload needs quoting, escaping or UTF-8 repair are rendered
// field by field instead.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decode/channel_table.h"
#include "decode/payload_decoder.h"

namespace brx1 {

enum class RecordFormat { Csv, JsonLines, Text };

// One decoded frame as the formats see it. Further per-frame facts become further members with
// defaults, so callers that name the members they set keep compiling.
struct RecordFrame {
  std::uint64_t number = 0;  // counts from 1
  std::string_view timeStamp;
  std::string_view payload;
  RawFields raw;
  bool valid = false;  // all 24 payload characters are hexadecimal digits
};

// Appends records in one format to a text buffer that the caller flushes as it likes.
class RecordWriter {
 public:
  RecordWriter(RecordFormat format, const ChannelTableSlots& channels);

  RecordFormat format() const { return format_; }

  // What comes before the first record: the CSV header line; nothing in the other formats.
  void appendHeader(std::string& out) const;

  // One frame's record.
  void appendFrame(std::string& out, const RecordFrame& frame) const;

  // Renders every row field by field, the way unusual rows are: the plain twin that the
  // table-driven rows are tested and measured against.
  void useGeneralPathOnly() { plainRows_ = false; }

 private:
  // A channel's part of a plain row: for a one-byte field, its whole text (separator, key or
  // label, value, unit) for each raw byte; for a wider field, the texts around its number.
  struct ChannelTexts {
    std::vector<std::string> byRawByte;  // 256 texts, or none for a wider field
    std::string beforeNumber;
    std::string afterNumber;
    bool withDuration = false;  // the on-board timer's duration follows the number
  };

  bool isPlainRow(const RecordFrame& frame) const;
  void appendFrameGeneral(std::string& out, const RecordFrame& frame) const;
  void appendPlainRow(std::string& out, const RecordFrame& frame) const;
  void appendChannel(std::string& out, int channel, const RawFields& raw) const;
  void appendCsv(std::string& out, const RecordFrame& frame) const;
  void appendJson(std::string& out, const RecordFrame& frame) const;
  void appendText(std::string& out, const RecordFrame& frame) const;

  RecordFormat format_;
  std::array<std::string, kChannelsInUse> captions_;    // "Battery Temp [C]"
  std::array<std::string, kChannelsInUse> jsonKeys_;    // captions as JSON strings
  std::array<std::string, kChannelsInUse> textLabels_;  // names without blanks, padded
  std::array<std::string, kChannelsInUse> units_;
  std::array<ChannelTexts, kChannelsInUse> plainTexts_;
  bool plainRows_ = true;  // every channel's field could be put into texts
};

// Appends text as a JSON string, quotes included: quote, backslash and control characters
// escaped, every byte that does not begin a well-formed UTF-8 sequence as U+FFFD, everything
// else as it is.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace brx1
