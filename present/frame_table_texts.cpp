// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "present/frame_table_texts.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "decode/pass_scan.h"
#include "present/value_text.h"

namespace brx1 {

// Fixed columns are named first; the rest map to channels counted from kFirstChannelColumn, and
// any column outside both gets an empty heading.
std::string FrameTableHeading(const ChannelTableSlots& channels, int column) {
  switch (column) {
    case kNumberColumn:
      return "#";
    case kTimeColumn:
      return "Time (UTC)";
    case kFlagsColumn:
      return "Flags";
    default:
      break;
  }
  const int channel = column - kFirstChannelColumn;
  if (channel < 0 || channel >= kChannelsInUse) return {};
  return ChannelCaption(channels[static_cast<std::size_t>(channel)]);
}

std::string FrameFlagsText(std::uint8_t flags, bool valid) {
  // The table's order fixes the words' order: repeat and audio flags on a frame that is not valid
  // give "repeat, audio, not hex".
  static constexpr std::pair<FrameFlag, std::string_view> kWords[] = {
      {kRepeat, "repeat"},
      {kMarkerDamaged, "marker damaged"},
      {kDecoderTime, "decoder time"},
      {kAudio, "audio"},
  };
  std::string text;
  // A separator goes only between words, so no flags and a valid frame give an empty text.
  auto add = [&text](std::string_view word) {
    if (!text.empty()) text.append(", ");
    text.append(word);
  };
  for (const auto& [flag, word] : kWords)
    if (flags & flag) add(word);
  if (!valid) add("not hex");
  return text;
}

std::string FullTimeText(UtcTime time) {
  // Flooring to days splits the time into its date and its time of day; the seconds are not
  // printed.
  const UtcDate day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss clock(time - day);
  char buffer[48];
  const int length = std::snprintf(
      buffer, sizeof buffer, "%04d-%02u-%02u %02d:%02d UTC", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()));
  // snprintf returns a negative length on failure; clamping it at zero gives an empty text
  // instead.
  return std::string(buffer, static_cast<std::size_t>(std::max(length, 0)));
}

std::string FrameTimeText(std::string_view stamp, const std::optional<UtcTime>& fullTime) {
  return fullTime ? FullTimeText(*fullTime) : std::string(stamp);
}

std::string FrameTipText(const FrameView& frame, const std::optional<UtcTime>& fullTime) {
  // The full time and the flags are split by a newline only when both are there; either one alone
  // stands without it.
  std::string tip = fullTime ? FullTimeText(*fullTime) : std::string();
  const std::string flags = FrameFlagsText(frame.Flags(), frame.Valid());
  if (!tip.empty() && !flags.empty()) tip += '\n';
  return tip + flags;
}

std::string FrameTableCell(const FrameView& frame, int number, int column,
                           const std::optional<UtcTime>& fullTime,
                           std::string_view decimalSeparator) {
  switch (column) {
    case kNumberColumn:
      // The row number comes from the caller, not from the frame.
      return std::to_string(number);
    case kTimeColumn:
      return FrameTimeText(frame.TimeStamp(), fullTime);
    case kFlagsColumn:
      return FrameFlagsText(frame.Flags(), frame.Valid());
    default:
      break;
  }
  const int channel = column - kFirstChannelColumn;
  if (channel < 0 || channel >= kChannelsInUse) return {};
  // Status words keep the blanks that line up the panel's boxes; a table cell needs none.
  std::string text = ChannelValueTextOrNumber(channel, frame.Value(channel), decimalSeparator);
  // Resizing to the trimmed length drops only the trailing blanks and keeps the value's own text.
  text.resize(WithoutTrailingBlanks(text).size());
  return text;
}

}  // namespace brx1
