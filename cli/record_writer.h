// Output formats of the command-line decoder: one record per accepted frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "decode/channel_table.h"
#include "decode/payload_decoder.h"

namespace brx1 {

enum class OutputFormat { Csv, JsonLines, Text };

// One decoded frame as the writers see it.
struct NumberedFrame {
  std::uint64_t number;  // counts from 1
  std::string_view timeStamp;
  std::string_view payload;
  const RawFields& raw;
  bool clean;  // all 24 payload characters are hexadecimal digits
};

// Appends records in one format to a text buffer that the caller flushes as it likes.
class RecordWriter {
 public:
  RecordWriter(OutputFormat format, const ChannelTableSlots& channels);

  void appendHeader(std::string& out) const;
  void appendFrame(std::string& out, const NumberedFrame& frame) const;

 private:
  void appendCsv(std::string& out, const NumberedFrame& frame) const;
  void appendJson(std::string& out, const NumberedFrame& frame) const;
  void appendText(std::string& out, const NumberedFrame& frame) const;

  OutputFormat format_;
  std::array<std::string, kChannelsInUse> captions_;    // "Battery Temp [C]"
  std::array<std::string, kChannelsInUse> jsonKeys_;    // captions as JSON strings
  std::array<std::string, kChannelsInUse> textLabels_;  // names without blanks, padded
  const ChannelTableSlots& channels_;
};

// Text with every byte that does not belong to a well-formed UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

}  // namespace brx1
