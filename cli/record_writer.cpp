/*
 * Turns decoded frames into CSV, JSON Lines or plain-text records, appended to a buffer the caller
 * owns. The constructor prepares each channel's caption, JSON key and padded text label once.
 * appendFrame then picks one of three writers by format, and each frame needs only its numbers and
 * strings formatted. Numbers go through AppendShortest, and text fields get CSV quoting or JSON
 * escaping after ValidUtf8 repairs them. A NaN channel value becomes an empty CSV field or a JSON
 * null; in text, ChannelValueTextOrNumber decides what is shown.
 */
#include "cli/record_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "decode/payload_decoder.h"
#include "decode/utf8.h"
#include "present/value_text.h"

namespace brx1 {
namespace {

// to_chars writes no terminator, so only the bytes up to the returned end are appended; 24 bytes
// hold any 64-bit integer with its sign.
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
    // Below 1e15 the whole value fits a long long exactly: 42.0 prints as "42", and -0.0 as "0".
    AppendNumber(out, static_cast<long long>(v));
    return;
  }
  // Fixed notation with no precision gives the shortest digits that read back to v: 0.1 prints as
  // "0.1", and 2.5e-3 as "0.0025".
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
  // Quoting doubles each inner quote: a"b is written as "a""b".
  out.push_back('"');
  for (char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

std::string JsonString(std::string_view text) {
  // nlohmann's dump() throws on invalid UTF-8 by default, so the text is repaired first; the
  // result includes the surrounding double quotes.
  return nlohmann::json(ValidUtf8(text)).dump();
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    // ASCII bytes are copied as they are; only bytes at or above 0x80 need a sequence check.
    if (p[i] < 0x80) {
      out.push_back(static_cast<char>(p[i++]));
      continue;
    }
    const std::size_t length = Utf8SequenceLength(p + i, text.size() - i);
    // A length of 1 for such a byte means it starts no well-formed sequence: that byte alone is
    // replaced, and the scan goes on at the next byte.
    if (length == 1)
      out.append("\xEF\xBF\xBD");
    else
      out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

RecordWriter::RecordWriter(OutputFormat format, const ChannelTableSlots& channels)
    : format_(format), channels_(channels) {
  std::size_t widest = 0;
  for (int c = 0; c < kChannelsInUse; ++c) {
    captions_[c] = ChannelCaption(channels[c]);
    jsonKeys_[c] = JsonString(captions_[c]);
    textLabels_[c] = WithoutTrailingBlanks(channels[c].Name);
    widest = std::max(widest, textLabels_[c].size());
  }
  // Labels are padded to the widest name plus two blanks so that values line up: with names Temp
  // and Battery, every label becomes 9 characters.
  for (auto& label : textLabels_) label.resize(widest + 2, ' ');
}

void RecordWriter::appendHeader(std::string& out) const {
  // Only CSV has a header line, and its columns follow the order in which appendCsv writes them.
  if (format_ != OutputFormat::Csv) return;
  out.append("frame,time,payload");
  for (const std::string& caption : captions_) {
    out.push_back(',');
    AppendCsvField(out, caption);
  }
  out.append(",valid\n");
}

void RecordWriter::appendFrame(std::string& out, const NumberedFrame& frame) const {
  switch (format_) {
    case OutputFormat::Csv:
      return appendCsv(out, frame);
    case OutputFormat::JsonLines:
      return appendJson(out, frame);
    case OutputFormat::Text:
      return appendText(out, frame);
  }
}

void RecordWriter::appendCsv(std::string& out, const NumberedFrame& frame) const {
  AppendNumber(out, frame.number);
  out.push_back(',');
  AppendCsvField(out, frame.timeStamp);
  out.push_back(',');
  AppendCsvField(out, frame.payload);
  for (int c = 0; c < kChannelsInUse; ++c) {
    out.push_back(',');
    const double value = ChannelValue(frame.raw, c);
    // A NaN value leaves its field empty, which keeps the same column count in every row.
    if (!std::isnan(value)) AppendShortest(out, value);
  }
  out.append(frame.clean ? ",1\n" : ",0\n");
}

void RecordWriter::appendJson(std::string& out, const NumberedFrame& frame) const {
  out.append("{\"frame\":");
  AppendNumber(out, frame.number);
  out.append(",\"time\":");
  out.append(JsonString(frame.timeStamp));
  out.append(",\"payload\":");
  out.append(JsonString(frame.payload));
  for (int c = 0; c < kChannelsInUse; ++c) {
    out.push_back(',');
    // The keys are the captions, escaped once in the constructor.
    out.append(jsonKeys_[c]);
    out.push_back(':');
    const double value = ChannelValue(frame.raw, c);
    if (std::isnan(value))
      out.append("null");
    else
      AppendShortest(out, value);
  }
  out.append(frame.clean ? ",\"valid\":true}\n" : ",\"valid\":false}\n");
}

void RecordWriter::appendText(std::string& out, const NumberedFrame& frame) const {
  out.append("Frame ");
  AppendNumber(out, frame.number);
  // A frame without a time stamp gets neither a time nor the UTC suffix.
  if (!frame.timeStamp.empty()) {
    out.append("  ");
    out.append(frame.timeStamp);
    out.append(" UTC");
  }
  out.append("  BRX1 ");
  out.append(frame.payload);
  if (!frame.clean) out.append("  (not all hexadecimal digits)");
  out.push_back('\n');
  for (int c = 0; c < kChannelsInUse; ++c) {
    out.append("  ");
    out.append(textLabels_[c]);
    std::string value = ChannelValueTextOrNumber(c, ChannelValue(frame.raw, c), ".");
    out.append(WithoutTrailingBlanks(value));
    // A unit follows the value only when the value's text is not n/a.
    if (!channels_[c].Unit.empty() && value != "n/a") {
      out.push_back(' ');
      out.append(channels_[c].Unit);
    }
    out.push_back('\n');
  }
  // The blank line separates one record from the next.
  out.push_back('\n');
}

}  // namespace brx1
