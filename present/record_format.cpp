#include "present/record_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "decode/utf8.h"
#include "present/value_text.h"

namespace brx1 {
namespace {

template <class Integer>
void AppendNumber(std::string& out, Integer n) {
  char buffer[24];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
}

// The shortest plain decimal (no exponent) that reads back to the same double: 100000 stays
// "100000" where the general form would write "1e+05".
void AppendShortest(std::string& out, double v) {
  // Most channels are counts: whole numbers print faster, and identically, as integers.
  if (v == std::trunc(v) && std::fabs(v) < 1e15) {
    AppendNumber(out, static_cast<long long>(v));
    return;
  }
  char buffer[400];  // room for any double in fixed notation
  out.append(buffer,
             std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed).ptr);
}

// A CSV field, quoted when it holds a comma, a double quote, CR or LF.
void AppendCsvField(std::string& out, std::string_view field) {
  const bool plain = std::none_of(field.begin(), field.end(), [](char c) {
    return c == ',' || c == '"' || c == '\r' || c == '\n';
  });
  if (plain) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

// Bytes that every format writes as they are: printable ASCII except the CSV separator, the
// quote and the backslash. Time stamps and payloads almost always consist of nothing else.
constexpr std::array<bool, 256> kPlainByte = [] {
  std::array<bool, 256> plain{};
  for (int b = 0x20; b < 0x7F; ++b) plain[b] = b != ',' && b != '"' && b != '\\';
  return plain;
}();

bool IsPlainText(std::string_view text) {
  bool plain = true;
  for (char c : text) plain &= kPlainByte[static_cast<unsigned char>(c)];
  return plain;
}

// What a plain row holds around its fields, by format. The field-by-field writers below spell out
// the same texts.
struct RowPieces {
  std::string_view beforeNumber;
  std::string_view beforeStamp;
  std::string_view afterStamp;
  bool emptyStampLeftOut;
  std::string_view beforePayload;
  std::array<std::string_view, 2> afterPayload;  // by the valid flag
  std::array<std::string_view, 2> end;           // by the valid flag
};

constexpr std::array<RowPieces, 3> kRowPieces = {{
    // RecordFormat::Csv
    {"", ",", "", false, ",", {"", ""}, {",0\n", ",1\n"}},
    // RecordFormat::JsonLines
    {"{\"frame\":",
     ",\"time\":\"",
     "\"",
     false,
     ",\"payload\":\"",
     {"\"", "\""},
     {",\"valid\":false}\n", ",\"valid\":true}\n"}},
    // RecordFormat::Text
    {"Frame ",
     "  ",
     " UTC",
     true,
     "  BRX1 ",
     {"  (not all hexadecimal digits)\n", "\n"},
     {"\n", "\n"}},
}};

constexpr char kHexDigits[] = "0123456789abcdef";

// The on-board timer's duration as FormatDuration writes it ("1d 03:46:40"), for a tick count
// that is never negative and far below the 32-bit range: whole-number steps instead of a double
// and snprintf.
void AppendTimerDuration(std::string& out, std::uint32_t ticks) {
  // Ticks to seconds, a half to the even neighbour as RoundHalfEven does.
  constexpr std::uint32_t kTick = kTimerSecondsPerTick;
  std::uint32_t seconds = ticks / kTick;
  const std::uint32_t rest = ticks % kTick;
  if (2 * rest > kTick || (2 * rest == kTick && seconds % 2 == 1)) ++seconds;
  AppendNumber(out, seconds / 86400);
  seconds %= 86400;
  const std::uint32_t parts[3] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
  const char separators[3] = {' ', ':', ':'};
  out.push_back('d');
  for (int k = 0; k < 3; ++k) {
    out.push_back(separators[k]);
    out.push_back(static_cast<char>('0' + parts[k] / 10));
    out.push_back(static_cast<char>('0' + parts[k] % 10));
  }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  // What JSON escapes: its short forms where it has one, \u00XX for other control characters.
  static const std::array<std::string, 128> escapes = [] {
    std::array<std::string, 128> table;
    for (int c = 0; c < 0x20; ++c)
      table[c] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
    for (const auto& [c, escape] : {std::pair{'"', "\\\""},
                                    {'\\', "\\\\"},
                                    {'\b', "\\b"},
                                    {'\f', "\\f"},
                                    {'\n', "\\n"},
                                    {'\r', "\\r"},
                                    {'\t', "\\t"}})
      table[static_cast<unsigned char>(c)] = escape;
    return table;
  }();
  out.push_back('"');
  for (const char c : ValidUtf8(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && !escapes[byte].empty())
      out.append(escapes[byte]);
    else
      out.push_back(c);
  }
  out.push_back('"');
}

RecordWriter::RecordWriter(RecordFormat format, const ChannelTableSlots& channels)
    : format_(format) {
  std::size_t widest = 0;
  for (int c = 0; c < kChannelsInUse; ++c) {
    captions_[c] = ChannelCaption(channels[c]);
    AppendJsonString(jsonKeys_[c], captions_[c]);
    textLabels_[c] = WithoutTrailingBlanks(channels[c].Name);
    units_[c] = channels[c].Unit;
    widest = std::max(widest, textLabels_[c].size());
  }
  for (auto& label : textLabels_) label.resize(widest + 2, ' ');

  for (int c = 0; c < kChannelsInUse; ++c) {
    const ChannelSpec& spec = kChannels[static_cast<std::size_t>(c)];
    ChannelTexts& texts = plainTexts_[c];
    if (kRawOffsets[c + 1] - kRawOffsets[c] == 1) {
      texts.byRawByte.resize(256);
      for (std::uint32_t b = 0; b < 256; ++b) {
        RawFields raw;
        raw.set(c, b);
        appendChannel(texts.byRawByte[b], c, raw);
      }
      continue;
    }
    // A wider field is a count (the on-board timer): its number, in the text format with the
    // timer's duration. Any other kind is left to the field-by-field writer.
    const bool count = spec.scaling == Scaling::Raw &&
                       (spec.text == TextKind::Count || spec.text == TextKind::Timer);
    plainRows_ = plainRows_ && count;
    switch (format_) {
      case RecordFormat::Csv:
        texts.beforeNumber = ",";
        break;
      case RecordFormat::JsonLines:
        texts.beforeNumber = "," + jsonKeys_[c] + ":";
        break;
      case RecordFormat::Text:
        texts.beforeNumber = "  " + textLabels_[c];
        texts.withDuration = spec.text == TextKind::Timer;
        if (!units_[c].empty()) texts.afterNumber = " " + units_[c];
        texts.afterNumber += "\n";
        break;
    }
  }
}

void RecordWriter::appendHeader(std::string& out) const {
  if (format_ != RecordFormat::Csv) return;
  out.append("frame,time,payload");
  for (const std::string& caption : captions_) {
    out.push_back(',');
    AppendCsvField(out, caption);
  }
  out.append(",valid\n");
}

void RecordWriter::appendFrame(std::string& out, const RecordFrame& frame) const {
  if (isPlainRow(frame))
    appendPlainRow(out, frame);
  else
    appendFrameGeneral(out, frame);
}

bool RecordWriter::isPlainRow(const RecordFrame& frame) const {
  return plainRows_ && IsPlainText(frame.timeStamp) && IsPlainText(frame.payload);
}

void RecordWriter::appendPlainRow(std::string& out, const RecordFrame& frame) const {
  const RowPieces& pieces = kRowPieces[static_cast<std::size_t>(format_)];
  out.append(pieces.beforeNumber);
  AppendNumber(out, frame.number);
  if (!(pieces.emptyStampLeftOut && frame.timeStamp.empty())) {
    out.append(pieces.beforeStamp);
    out.append(frame.timeStamp);
    out.append(pieces.afterStamp);
  }
  out.append(pieces.beforePayload);
  out.append(frame.payload);
  out.append(pieces.afterPayload[frame.valid]);
  for (int c = 0; c < kChannelsInUse; ++c) {
    const ChannelTexts& texts = plainTexts_[c];
    const std::uint32_t raw = frame.raw[c];
    if (!texts.byRawByte.empty()) {
      out.append(texts.byRawByte[raw]);
      continue;
    }
    out.append(texts.beforeNumber);
    AppendNumber(out, raw);
    if (texts.withDuration) {
      out.append(" (");
      AppendTimerDuration(out, raw);
      out.push_back(')');
    }
    out.append(texts.afterNumber);
  }
  out.append(pieces.end[frame.valid]);
}

void RecordWriter::appendFrameGeneral(std::string& out, const RecordFrame& frame) const {
  switch (format_) {
    case RecordFormat::Csv:
      return appendCsv(out, frame);
    case RecordFormat::JsonLines:
      return appendJson(out, frame);
    case RecordFormat::Text:
      return appendText(out, frame);
  }
}

// One channel's part of a record, separator and key or label included.
void RecordWriter::appendChannel(std::string& out, int c, const RawFields& raw) const {
  const double value = ChannelValue(raw, c);
  switch (format_) {
    case RecordFormat::Csv:
      out.push_back(',');
      if (!std::isnan(value)) AppendShortest(out, value);
      return;
    case RecordFormat::JsonLines:
      out.push_back(',');
      out.append(jsonKeys_[c]);
      out.push_back(':');
      if (std::isnan(value))
        out.append("null");
      else
        AppendShortest(out, value);
      return;
    case RecordFormat::Text: {
      out.append("  ");
      out.append(textLabels_[c]);
      const std::string text = ChannelValueTextOrNumber(c, value, ".");
      out.append(WithoutTrailingBlanks(text));
      if (!units_[c].empty() && text != "n/a") {
        out.push_back(' ');
        out.append(units_[c]);
      }
      out.push_back('\n');
      return;
    }
  }
}

void RecordWriter::appendCsv(std::string& out, const RecordFrame& frame) const {
  AppendNumber(out, frame.number);
  out.push_back(',');
  AppendCsvField(out, frame.timeStamp);
  out.push_back(',');
  AppendCsvField(out, frame.payload);
  for (int c = 0; c < kChannelsInUse; ++c) appendChannel(out, c, frame.raw);
  out.append(frame.valid ? ",1\n" : ",0\n");
}

void RecordWriter::appendJson(std::string& out, const RecordFrame& frame) const {
  out.append("{\"frame\":");
  AppendNumber(out, frame.number);
  out.append(",\"time\":");
  AppendJsonString(out, frame.timeStamp);
  out.append(",\"payload\":");
  AppendJsonString(out, frame.payload);
  for (int c = 0; c < kChannelsInUse; ++c) appendChannel(out, c, frame.raw);
  out.append(frame.valid ? ",\"valid\":true}\n" : ",\"valid\":false}\n");
}

void RecordWriter::appendText(std::string& out, const RecordFrame& frame) const {
  out.append("Frame ");
  AppendNumber(out, frame.number);
  if (!frame.timeStamp.empty()) {
    out.append("  ");
    out.append(frame.timeStamp);
    out.append(" UTC");
  }
  out.append("  BRX1 ");
  out.append(frame.payload);
  if (!frame.valid) out.append("  (not all hexadecimal digits)");
  out.push_back('\n');
  for (int c = 0; c < kChannelsInUse; ++c) appendChannel(out, c, frame.raw);
  out.push_back('\n');
}

}  // namespace brx1
