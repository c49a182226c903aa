// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "present/record_format.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "decode/utf8.h"
#include "present/plain_text.h"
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

// What a plain row holds around its fields, by format, in the order of RowPiece. The
// field-by-field writers below spell out the same texts.
enum RowPiece {
  kBeforeNumber,
  kBeforeStamp,
  kAfterStamp,
  kBeforePayload,
  kAfterPayload,             // of a frame that is not valid, then of a valid one
  kEnd = kAfterPayload + 2,  // likewise
  kRowPieceCount = kEnd + 2,
};

constexpr std::array<std::array<std::string_view, kRowPieceCount>, 3> kRowPieces = {{
    // RecordFormat::Csv
    {"", ",", "", ",", "", "", ",0\n", ",1\n"},
    // RecordFormat::JsonLines
    {"{\"frame\":", ",\"time\":\"", "\"", ",\"payload\":\"", "\"", "\"", ",\"valid\":false}\n",
     ",\"valid\":true}\n"},
    // RecordFormat::Text: a frame without a time stamp leaves out the stamp and its texts.
    {"Frame ", "  ", " UTC", "  BRX1 ", "  (not all hexadecimal digits)\n", "\n", "\n", "\n"},
}};

// Room for a number of up to 64 bits.
constexpr std::size_t kNumberRoom = 24;

constexpr char kHexDigits[] = "0123456789abcdef";

// Channel c's raw number takes one byte.
constexpr bool IsByteField(int c) {
  return kRawOffsets[c + 1] - kRawOffsets[c] == 1;
}

// The on-board timer's duration as FormatDuration writes it, in brackets (" (1d 03:46:40)"), for
// a tick count that is never negative: whole-number steps instead of a double and snprintf.
// Writes at most kDurationRoom bytes.
constexpr std::size_t kDurationRoom = 32;
char* WriteTimerDuration(char* to, std::uint32_t ticks) {
  // Ticks to seconds, a half to the even neighbour as RoundHalfEven does.
  constexpr std::uint32_t kTick = kTimerTicksPerSecond;  // ticks in a second
  std::uint32_t seconds = ticks / kTick;
  const std::uint32_t rest = ticks % kTick;
  if (2 * rest > kTick || (2 * rest == kTick && seconds % 2 == 1)) ++seconds;
  *to++ = ' ';
  *to++ = '(';
  to = std::to_chars(to, to + kNumberRoom, seconds / 86400).ptr;
  seconds %= 86400;
  const std::uint32_t parts[3] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
  const char separators[3] = {' ', ':', ':'};
  *to++ = 'd';
  for (int k = 0; k < 3; ++k) {
    *to++ = separators[k];
    *to++ = static_cast<char>('0' + parts[k] / 10);
    *to++ = static_cast<char>('0' + parts[k] % 10);
  }
  *to++ = ')';
  return to;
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

void AppendVisibleText(std::string& out, std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  const std::string valid = ValidUtf8(text);
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto byte = static_cast<unsigned char>(valid[i]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
      out.append({'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]});
    } else if (byte == 0xC2 && i + 1 < valid.size() &&
               static_cast<unsigned char>(valid[i + 1]) < 0xA0) {
      // U+0080 to U+009F, the C1 controls (CSI among them).
      const auto low = static_cast<unsigned char>(valid[++i]);
      out.append({'\\', 'u', '0', '0', kHex[low >> 4], kHex[low & 0xF]});
    } else {
      out.push_back(valid[i]);
    }
  }
}

RecordWriter::RecordWriter(RecordFormat format, const ChannelTableSlots& channels, bool withFlags)
    : format_(format), withFlags_(withFlags) {
  std::size_t widest = 0;
  for (int c = 0; c < kChannelsInUse; ++c) {
    captions_[c] = ChannelCaption(channels[c]);
    AppendJsonString(jsonKeys_[c], captions_[c]);
    textLabels_[c] = WithoutTrailingBlanks(channels[c].Name);
    units_[c] = channels[c].Unit;
    widest = std::max(widest, textLabels_[c].size());
  }
  for (auto& label : textLabels_) label.resize(widest + 2, ' ');

  const auto& pieces = kRowPieces[static_cast<std::size_t>(format_)];
  std::vector<std::string> pieceTexts(pieces.begin(), pieces.end());
  if (withFlags_) {
    // Plain rows are those without flags: their ends say so.
    for (bool valid : {false, true}) {
      std::string& end = pieceTexts[kEnd + valid];
      end.clear();
      appendEnd(end, valid, 0);
    }
  }
  rowPieces_ = SlotTexts(pieceTexts);
  plainRowRoom_ = kRowPieceCount * rowPieces_.width() + kNumberRoom;
  for (int c = 0; c < kChannelsInUse; ++c) {
    const ChannelEntry& entry = kChannels[static_cast<std::size_t>(c)];
    std::vector<std::string> texts;
    if (IsByteField(c)) {
      texts.resize(256);
      for (std::uint32_t b = 0; b < 256; ++b) {
        RawFields raw;
        raw.set(c, b);
        appendChannel(texts[b], c, raw);
      }
    } else {
      // A wider field is a count (the on-board timer): its number, in the text format with the
      // timer's duration. Any other kind is left to the field-by-field writer.
      plainRows_ = plainRows_ && entry.scaling == Scaling::Raw &&
                   (entry.text == TextKind::Count || entry.text == TextKind::Timer);
      texts.resize(2);
      switch (format_) {
        case RecordFormat::Csv:
          texts[0] = ",";
          break;
        case RecordFormat::JsonLines:
          texts[0] = "," + jsonKeys_[c] + ":";
          break;
        case RecordFormat::Text:
          texts[0] = "  " + textLabels_[c];
          withDuration_[c] = entry.text == TextKind::Timer;
          if (!units_[c].empty()) texts[1] = " " + units_[c];
          texts[1] += "\n";
          break;
      }
      plainRowRoom_ += kNumberRoom + kDurationRoom;
    }
    channelTexts_[c] = SlotTexts(texts);
    plainRowRoom_ += channelTexts_[c].width() * (IsByteField(c) ? 1 : 2);
  }
}

void RecordWriter::appendHeader(std::string& out) const {
  if (format_ != RecordFormat::Csv) return;
  out.append("frame,time,payload");
  for (const std::string& caption : captions_) {
    out.push_back(',');
    AppendCsvField(out, caption);
  }
  out.append(withFlags_ ? ",valid,flags" : ",valid");
  out.append(withConfidence_ ? ",confidence\n" : "\n");
}

void RecordWriter::appendFrame(std::string& out, const RecordFrame& frame) const {
  const bool showsDate = format_ == RecordFormat::Text && frame.fullTime.has_value();
  if (!plainRows_ || frame.flags != 0 || showsDate || !appendPlainRow(out, frame))
    appendFrameGeneral(out, frame);
}

void RecordWriter::appendFlags(std::string& out, std::uint8_t flags) const {
  const std::string names = FrameFlagNames(flags);
  switch (format_) {
    case RecordFormat::Csv:
      out.push_back(',');
      out.append(names);  // the names hold no comma or quote
      return;
    case RecordFormat::JsonLines: {
      out.append(",\"flags\":[");
      std::size_t from = 0;
      while (from < names.size()) {
        const std::size_t to = std::min(names.find(';', from), names.size());
        if (from != 0) out.push_back(',');
        AppendJsonString(out, std::string_view(names).substr(from, to - from));
        from = to + 1;
      }
      out.push_back(']');
      return;
    }
    case RecordFormat::Text:
      if (!names.empty()) out.append("  [").append(names).append("]");
      return;
  }
}

void RecordWriter::appendConfidence(std::string& out, std::optional<double> confidence) const {
  if (!withConfidence_) return;
  char number[16] = "";
  if (confidence) std::snprintf(number, sizeof number, "%.3f", *confidence);
  switch (format_) {
    case RecordFormat::Csv:
      out.push_back(',');
      out.append(number);
      return;
    case RecordFormat::JsonLines:
      if (confidence) out.append(",\"confidence\":").append(number);
      return;
    case RecordFormat::Text:
      if (confidence) out.append("  (confidence ").append(number).append(")");
      return;
  }
}

void RecordWriter::appendEnd(std::string& out, bool valid, std::uint8_t flags,
                             std::optional<double> confidence) const {
  switch (format_) {
    case RecordFormat::Csv:
      out.append(valid ? ",1" : ",0");
      if (withFlags_) appendFlags(out, flags);
      appendConfidence(out, confidence);
      out.push_back('\n');
      return;
    case RecordFormat::JsonLines:
      out.append(valid ? ",\"valid\":true" : ",\"valid\":false");
      if (withFlags_) appendFlags(out, flags);
      appendConfidence(out, confidence);
      out.append("}\n");
      return;
    case RecordFormat::Text:
      out.push_back('\n');
      return;
  }
}

bool RecordWriter::appendPlainRow(std::string& out, const RecordFrame& frame) const {
  const std::size_t start = out.size();
  out.resize(start + plainRowRoom(frame));
  char* const end = writePlainRow(out.data() + start, frame);
  out.resize(end == nullptr ? start : static_cast<std::size_t>(end - out.data()));
  return end != nullptr;
}

char* RecordWriter::writeFrame(char* to, const RecordFrame& frame) const {
  const bool showsDate = format_ == RecordFormat::Text && frame.fullTime.has_value();
  if (!plainRows_ || frame.flags != 0 || showsDate) return nullptr;
  return writePlainRow(to, frame);
}

char* RecordWriter::writePlainRow(char* p, const RecordFrame& frame) const {
  p = rowPieces_.copyWholeSlot(p, kBeforeNumber);
  p = std::to_chars(p, p + kNumberRoom, frame.number).ptr;
  if (!(format_ == RecordFormat::Text && frame.timeStamp.empty())) {
    p = rowPieces_.copyWholeSlot(p, kBeforeStamp);
    p = CopyIfPlain(p, frame.timeStamp);
    if (p == nullptr) return nullptr;
    p = rowPieces_.copyWholeSlot(p, kAfterStamp);
  }
  p = rowPieces_.copyWholeSlot(p, kBeforePayload);
  p = CopyIfPlain(p, frame.payload);
  if (p == nullptr) return nullptr;
  p = rowPieces_.copyWholeSlot(p, kAfterPayload + frame.valid);
  // Channel by channel, unrolled: each field's place in RawFields is then a constant.
  [&]<int... c>(std::integer_sequence<int, c...>) {
    ((p = appendPlainChannel<c>(p, frame.raw)), ...);
  }
  (std::make_integer_sequence<int, kChannelsInUse>{});
  return rowPieces_.copyWholeSlot(p, kEnd + frame.valid);
}

// Inlined into the row: as a call of its own (the compiler's choice for the on-board timer's
// field), CSV rows took 42.0 and 51.3 ns, inlined 38.2 and 40.4 ns a frame (cli_bench
// WriteRecordsInPlace, the least of 3 and of 4 alternating runs, two sessions on a shared
// machine; JSON lines 44.6 -> 44.8, unchanged).
template <int c>
[[gnu::always_inline]] inline char* RecordWriter::appendPlainChannel(char* p,
                                                                     const RawFields& raw) const {
  const SlotTexts& texts = channelTexts_[c];
  if constexpr (IsByteField(c)) {
    return texts.copyWholeSlot(p, raw[c]);
  } else {
    p = texts.copyWholeSlot(p, 0);
    p = std::to_chars(p, p + kNumberRoom, raw[c]).ptr;
    if (withDuration_[c]) p = WriteTimerDuration(p, raw[c]);
    return texts.copyWholeSlot(p, 1);
  }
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
  appendEnd(out, frame.valid, frame.flags, frame.confidence);
}

void RecordWriter::appendJson(std::string& out, const RecordFrame& frame) const {
  out.append("{\"frame\":");
  AppendNumber(out, frame.number);
  out.append(",\"time\":");
  AppendJsonString(out, frame.timeStamp);
  out.append(",\"payload\":");
  AppendJsonString(out, frame.payload);
  for (int c = 0; c < kChannelsInUse; ++c) appendChannel(out, c, frame.raw);
  appendEnd(out, frame.valid, frame.flags, frame.confidence);
}

void RecordWriter::appendText(std::string& out, const RecordFrame& frame) const {
  out.append("Frame ");
  AppendNumber(out, frame.number);
  if (frame.fullTime) {
    // "2026-12-13 12:34 UTC": the date, when it is known, before the time.
    const std::chrono::sys_seconds time{std::chrono::seconds(*frame.fullTime)};
    const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(time)};
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(
        time - std::chrono::floor<std::chrono::days>(time));
    char text[32];
    const int written = std::snprintf(
        text, sizeof text, "  %04d-%02u-%02u %02d:%02d UTC", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(minutes.count() / 60), static_cast<int>(minutes.count() % 60));
    out.append(text, static_cast<std::size_t>(std::max(written, 0)));
  } else if (!frame.timeStamp.empty()) {
    out.append("  ");
    AppendVisibleText(out, frame.timeStamp);
    out.append(" UTC");
  }
  out.append("  BRX1 ");
  AppendVisibleText(out, frame.payload);
  if (!frame.valid) out.append("  (not all hexadecimal digits)");
  if (withFlags_) appendFlags(out, frame.flags);
  appendConfidence(out, frame.confidence);
  out.push_back('\n');
  for (int c = 0; c < kChannelsInUse; ++c) appendChannel(out, c, frame.raw);
  appendEnd(out, frame.valid, frame.flags);
}

}  // namespace brx1
