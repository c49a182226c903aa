// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "present/record_format.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "decode/utf8.h"
#include "present/decimal_text.h"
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

// A row's opening (CountingText) holds the texts before and after its number.
static_assert(std::ranges::all_of(kRowPieces, [](const auto& pieces) {
  return pieces[kBeforeNumber].size() + pieces[kBeforeStamp].size() <= CountingText::kMaxFixed;
}));

// Room for a number of up to 64 bits.
constexpr std::size_t kNumberRoom = 24;

// The pieces a plain row copies between its opening (with the frame number) and its channels.
enum CopiedPiece {
  kStampOpening,    // the text format's, when the frame has a stamp; the others' opening holds it
  kStampToPayload,  // from the stamp's end to the payload
  kPayloadOpening,  // the text format's, for a frame without a stamp
  kCopiedPieceCount,
};

// What keys a group of channels' slot in a plain row.
enum class GroupKey {
  Byte,          // one one-byte field: its byte
  ModeAndCause,  // the mode (bits 0-4) and the cause of safe mode (bits 5-7), each from its byte
  DigitPair,     // two one-digit fields, 0 to 15 each: the first + 16 x the second
  Number,        // the on-board timer, written as a number; its fixed texts join its neighbours
};

struct ChannelGroup {
  int first;
  int count;
  GroupKey key;
};

// Channels in groups, in channel order. Joining fields into one slot saves a copy a field: the
// row's cost follows the number of copies far more than the size of the tables (all groups of a
// CSV row 58 KB, JSON lines 112 KB, text 144 KB). A group of the three one-byte battery fields,
// or of four one-digit counters, would take 2^16 slots: far beyond the caches.
constexpr ChannelGroup kChannelGroups[] = {
    {0, 2, GroupKey::ModeAndCause}, {2, 1, GroupKey::Byte},    {3, 1, GroupKey::Byte},
    {4, 1, GroupKey::Byte},         {5, 1, GroupKey::Byte},    {6, 2, GroupKey::DigitPair},
    {8, 2, GroupKey::DigitPair},    {10, 1, GroupKey::Number}, {11, 1, GroupKey::Byte},
};
constexpr int kGroupCount = static_cast<int>(std::size(kChannelGroups));
constexpr std::uint32_t kGroupKeys = 256;  // keys of every group but the number's

// The groups cover the channels in order, and each group's key reads what its fields hold.
constexpr bool GroupsFitTheChannels() {
  int next = 0;
  for (int g = 0; g < kGroupCount; ++g) {
    const ChannelGroup& group = kChannelGroups[g];
    if (group.first != next) return false;
    next += group.count;
    const ChannelEntry& first = kChannels[static_cast<std::size_t>(group.first)];
    const int bytes = kRawOffsets[group.first + 1] - kRawOffsets[group.first];
    switch (group.key) {
      case GroupKey::Byte:
        if (group.count != 1 || bytes != 1) return false;
        break;
      case GroupKey::ModeAndCause:
        if (group.count != 2 || first.scaling != Scaling::ModeBits ||
            kChannels[static_cast<std::size_t>(group.first + 1)].scaling != Scaling::SafeCauseBits)
          return false;
        break;
      case GroupKey::DigitPair:
        if (group.count != 2 || first.digits != 1 ||
            kChannels[static_cast<std::size_t>(group.first + 1)].digits != 1)
          return false;
        break;
      case GroupKey::Number:
        // Counts below 10^8 (WriteDecimalBelow1e8), between two groups that take its texts.
        if (group.count != 1 || first.scaling != Scaling::Raw || first.digits > 6 || g == 0 ||
            g == kGroupCount - 1 || kChannelGroups[g + 1].key == GroupKey::Number ||
            (first.text != TextKind::Count && first.text != TextKind::Timer))
          return false;
        break;
    }
  }
  return next == kChannelsInUse;
}
static_assert(GroupsFitTheChannels());

// The raw fields a group's key stands for.
RawFields GroupFields(const ChannelGroup& group, std::uint32_t key) {
  RawFields raw;
  switch (group.key) {
    case GroupKey::Byte:
      raw.set(group.first, key);
      break;
    case GroupKey::ModeAndCause:
      // The mode reads bits 0-4 of its byte and the cause bits 5-7 of its own: both from one.
      raw.set(group.first, key);
      raw.set(group.first + 1, key);
      break;
    case GroupKey::DigitPair:
      raw.set(group.first, key & 0xF);
      raw.set(group.first + 1, key >> 4);
      break;
    case GroupKey::Number:
      break;
  }
  return raw;
}

constexpr char kHexDigits[] = "0123456789abcdef";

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
  // The text format leaves out the stamp's texts for a frame without one; the others' opening
  // runs on to the stamp.
  const bool text = format_ == RecordFormat::Text;
  rowOpening_ = CountingText(pieces[kBeforeNumber], text ? "" : pieces[kBeforeStamp]);
  std::vector<std::string> copied(kCopiedPieceCount);
  copied[kStampOpening] = pieces[kBeforeStamp];
  copied[kStampToPayload] = std::string(pieces[kAfterStamp]) + std::string(pieces[kBeforePayload]);
  copied[kPayloadOpening] = pieces[kBeforePayload];
  rowPieces_ = SlotTexts(copied);
  plainRowRoom_ = CountingText::kWidth + 2 * rowPieces_.width();

  static_assert(kGroupCount == kRowGroups);
  // The on-board timer's texts before and after its number.
  std::string numberBefore, numberAfter;
  for (const ChannelGroup& group : kChannelGroups) {
    if (group.key != GroupKey::Number) continue;
    const int c = group.first;
    switch (format_) {
      case RecordFormat::Csv:
        numberBefore = ",";
        break;
      case RecordFormat::JsonLines:
        numberBefore = "," + jsonKeys_[c] + ":";
        break;
      case RecordFormat::Text:
        numberBefore = "  " + textLabels_[c];
        timerDuration_ = kChannels[static_cast<std::size_t>(c)].text == TextKind::Timer;
        if (!units_[c].empty()) numberAfter = " " + units_[c];
        numberAfter += "\n";
        break;
    }
    plainRowRoom_ += 8 + kDurationRoom;
  }
  for (int g = 0; g < kGroupCount; ++g) {
    const ChannelGroup& group = kChannelGroups[g];
    if (group.key == GroupKey::Number) continue;
    // The fixed texts this group's slots take in, by validity.
    std::array<std::string, 2> lead, trail;
    for (int valid = 0; valid < 2; ++valid) {
      if (g == 0) lead[valid] = pieceTexts[kAfterPayload + valid];
      if (g > 0 && kChannelGroups[g - 1].key == GroupKey::Number) lead[valid] += numberAfter;
      if (g + 1 < kGroupCount && kChannelGroups[g + 1].key == GroupKey::Number)
        trail[valid] = numberBefore;
      if (g == kGroupCount - 1) trail[valid] += pieceTexts[kEnd + valid];
    }
    const bool byValidity = lead[0] != lead[1] || trail[0] != trail[1];
    std::vector<std::string> texts(kGroupKeys * (byValidity ? 2 : 1));
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const auto key = static_cast<std::uint32_t>(i % kGroupKeys);
      const std::size_t valid = i / kGroupKeys;
      const RawFields raw = GroupFields(group, key);
      texts[i] = lead[valid];
      for (int c = group.first; c < group.first + group.count; ++c) appendChannel(texts[i], c, raw);
      texts[i] += trail[valid];
    }
    groupTexts_[g] = SlotTexts(texts);
    validStride_[g] = byValidity ? kGroupKeys : 0;
    plainRowRoom_ += groupTexts_[g].width();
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

std::size_t RecordWriter::rowTableBytes() const {
  std::size_t bytes = rowPieces_.bytes();
  for (const SlotTexts& texts : groupTexts_) bytes += texts.bytes();
  return bytes;
}

// Inlined into the row: as a call of its own (the compiler's choice for the on-board timer's
// field), CSV rows took 42.0 and 51.3 ns, inlined 38.2 and 40.4 ns a frame (cli_bench
// WriteRecordsInPlace, the least of 3 and of 4 alternating runs, two sessions on a shared
// machine; JSON lines 44.6 -> 44.8, unchanged).
template <int g>
[[gnu::always_inline]] inline char* RecordWriter::writeGroup(char* p,
                                                             const RecordFrame& frame) const {
  constexpr ChannelGroup group = kChannelGroups[g];
  const RawFields& raw = frame.raw;
  std::uint32_t key;
  if constexpr (group.key == GroupKey::Number) {
    const std::uint32_t number = raw[group.first];
    p = WriteDecimalBelow1e8(p, number);
    return timerDuration_ ? WriteTimerDuration(p, number) : p;
  } else if constexpr (group.key == GroupKey::ModeAndCause) {
    key = (raw[group.first] & 0x1F) | (raw[group.first + 1] & 0xE0);
  } else if constexpr (group.key == GroupKey::DigitPair) {
    const std::uint32_t low = raw[group.first], high = raw[group.first + 1];
    // A payload's digit is below 16; other raw numbers are the field-by-field writer's.
    if ((low | high) > 0xF) return nullptr;
    key = low | high << 4;
  } else {
    key = raw[group.first];
  }
  return groupTexts_[g].copyWholeSlot(p, key + (frame.valid ? validStride_[g] : 0));
}

char* RecordWriter::writePlainRow(char* p, const RecordFrame& frame) const {
  p = rowOpening_.copy(p, frame.number);
  if (format_ == RecordFormat::Text && frame.timeStamp.empty()) {
    p = rowPieces_.copyWholeSlot(p, kPayloadOpening);
  } else {
    if (format_ == RecordFormat::Text) p = rowPieces_.copyWholeSlot(p, kStampOpening);
    p = CopyIfPlain(p, frame.timeStamp);
    if (p == nullptr) return nullptr;
    p = rowPieces_.copyWholeSlot(p, kStampToPayload);
  }
  p = CopyIfPlain(p, frame.payload);
  if (p == nullptr) return nullptr;
  // Group by group, unrolled: each field's place in RawFields is then a constant.
  const bool plain = [&]<int... g>(std::integer_sequence<int, g...>) {
    return (((p = writeGroup<g>(p, frame)) != nullptr) && ...);
  }
  (std::make_integer_sequence<int, kRowGroups>{});
  return plain ? p : nullptr;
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
