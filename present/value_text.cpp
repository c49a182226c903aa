// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "present/value_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>

#include "decode/channel_table.h"

namespace brx1 {
namespace {

// Compares the value exactly with each word's value and returns the first word that matches;
// nullopt when none does, which ChannelValueText passes on as no text.
std::optional<std::string_view> LookUp(std::span<const StatusWord> words, double value) {
  for (const StatusWord& word : words)
    if (value == word.value) return word.text;
  return std::nullopt;
}

// Nearest integer, halves to the even neighbour. The decoder's values are far inside the range;
// anything beyond it is clamped rather than converted with undefined behaviour.
long long RoundHalfEven(double v) {
  // 9.0e18 is just under the long long maximum (about 9.22e18), so the clamped value always
  // converts; callers rule out NaN and infinities first.
  constexpr double kLimit = 9.0e18;
  return static_cast<long long>(std::nearbyint(std::clamp(v, -kLimit, kLimit)));
}

std::string IntegerText(long long v) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

// At least one digit before the separator and exactly two after: 8 as "8.00".
std::string TwoDecimalsText(double v, std::string_view decimalSeparator) {
  if (std::isnan(v)) return "n/a";
  // A finite double in fixed notation has at most about 309 integer digits, plus sign, point and
  // two decimals, so 400 bytes hold any of them.
  char buffer[400];  // room for the widest double in fixed notation
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2);
  std::string text(buffer, result.ptr);
  // For example, -0.004 rounds to "-0.00" and is shown as "0.00".
  if (text == "-0.00") text.erase(0, 1);  // a tiny negative value reads as zero, not "-0"
  const std::size_t point = text.find('.');
  // With "," as the separator, 8 becomes "8,00".
  if (point != std::string::npos) text.replace(point, 1, decimalSeparator);
  return text;
}

}  // namespace

std::string FormatDuration(std::int32_t seconds) {
  const std::int64_t s = seconds;
  // Rounds toward minus infinity, so the parts below stay in range for negative input: -1 gives
  // days -1, then 23:59:59.
  auto floor_div = [](std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && (a < 0)); };
  // Traced for 100000: days 1, 13600 left gives hours 3, 2800 left gives minutes 46, and secs is
  // 40.
  const std::int64_t days = floor_div(s, 86400);
  const std::int64_t hours = floor_div(s - days * 86400, 3600);
  const std::int64_t minutes = floor_div(s - days * 86400 - hours * 3600, 60);
  const std::int64_t secs = s - days * 86400 - hours * 3600 - minutes * 60;
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%lldd %02lld:%02lld:%02lld", static_cast<long long>(days),
                static_cast<long long>(hours), static_cast<long long>(minutes),
                static_cast<long long>(secs));
  return buffer;
}

std::optional<std::string> ChannelValueText(int channel, double value,
                                            std::string_view decimalSeparator) {
  const ChannelEntry* entry = FindChannel(channel);
  if (entry == nullptr) return std::nullopt;
  switch (entry->text) {
    case TextKind::StatusWord:
      if (const auto word = LookUp(entry->words, value)) return std::string(*word);
      return std::nullopt;
    case TextKind::Count:
      if (!std::isfinite(value)) return "n/a";
      return IntegerText(RoundHalfEven(value));
    case TextKind::Timer: {
      if (!std::isfinite(value)) return "n/a";
      // The raw ticks are rounded for the number shown, and separately divided into seconds and
      // clamped to the int32 range that FormatDuration takes.
      const long long seconds = RoundHalfEven(value / kTimerTicksPerSecond);
      const auto clamped = std::clamp<long long>(seconds, INT32_MIN, INT32_MAX);
      return IntegerText(RoundHalfEven(value)) + " (" +
             FormatDuration(static_cast<std::int32_t>(clamped)) + ")";
    }
    // Falls through to the shared two-decimal text below the switch.
    case TextKind::TwoDecimals:
      break;
  }
  return TwoDecimalsText(value, decimalSeparator);
}

std::string ChannelValueTextOrNumber(int channel, double value, std::string_view decimalSeparator) {
  if (auto text = ChannelValueText(channel, value, decimalSeparator)) return *std::move(text);
  // Reached for an unknown channel or a status value with no word.
  return std::isfinite(value) ? IntegerText(RoundHalfEven(value)) : std::string("n/a");
}

}  // namespace brx1
