#include "present/value_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace brx1 {
namespace {

// Channel indexes whose texts follow a rule of their own.
constexpr int kModeChannel = 0;
constexpr int kSafeCauseChannel = 1;
constexpr int kFirstCountChannel = 5;  // RSSI and the four counters, 5 to 9
constexpr int kLastCountChannel = 9;
constexpr int kTimerChannel = 10;
constexpr int kTimerSecondsPerTick = 2;

struct StatusWord {
  int value;
  const char* text;
};

constexpr std::array<StatusWord, 20> kModeWords = {{
    {2, "response to cmd  "},
    {3, "safe hold nominal"},
    {4, "safe hold cw     "},
    {5, "deployment of ant"},
    {6, "housekeeping     "},
    {7, "discharge LIC    "},
    {8, "CW"},
    {9, "FM"},
    {10, "amateur radio"},
    {11, "LIC discharge"},
    {12, "heater test"},
    {13, "deploy. solar"},
    {14, "stand by ACU"},
    {15, "spin up"},
    {16, "spin dump"},
    {17, "new tension dump"},
    {18, "detumbling"},
    {19, "att control 1"},
    {20, "att control 2"},
    {21, "MTQ test"},
}};

constexpr std::array<StatusWord, 3> kSafeCauseWords = {{
    {0, "low batt"},
    {2, "low temp"},
    {4, "low voltage"},
}};

template <std::size_t N>
const char* LookUp(const std::array<StatusWord, N>& words, double value) {
  for (const StatusWord& word : words)
    if (value == word.value) return word.text;
  return nullptr;
}

// Nearest integer, halves to the even neighbour. The decoder's values are far inside the range;
// anything beyond it is clamped rather than converted with undefined behaviour.
long long RoundHalfEven(double v) {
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
  char buffer[400];  // room for the widest double in fixed notation
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2);
  std::string text(buffer, result.ptr);
  if (text == "-0.00") text.erase(0, 1);  // a tiny negative value reads as zero, not "-0"
  const std::size_t point = text.find('.');
  if (point != std::string::npos) text.replace(point, 1, decimalSeparator);
  return text;
}

}  // namespace

const char* ModeText(double mode) {
  return LookUp(kModeWords, mode);
}

const char* SafeCauseText(double cause) {
  return LookUp(kSafeCauseWords, cause);
}

std::string FormatDuration(std::int32_t seconds) {
  const std::int64_t s = seconds;
  auto floor_div = [](std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && (a < 0)); };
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
  if (channel == kModeChannel || channel == kSafeCauseChannel) {
    const char* word = channel == kModeChannel ? ModeText(value) : SafeCauseText(value);
    if (word == nullptr) return std::nullopt;
    return std::string(word);
  }
  if (!std::isfinite(value)) {
    if (channel >= kFirstCountChannel && channel <= kTimerChannel) return "n/a";
    return TwoDecimalsText(value, decimalSeparator);
  }
  if (channel >= kFirstCountChannel && channel <= kLastCountChannel)
    return IntegerText(RoundHalfEven(value));
  if (channel == kTimerChannel) {
    const long long seconds = RoundHalfEven(value / kTimerSecondsPerTick);
    const auto clamped = std::clamp<long long>(seconds, INT32_MIN, INT32_MAX);
    return IntegerText(RoundHalfEven(value)) + " (" +
           FormatDuration(static_cast<std::int32_t>(clamped)) + ")";
  }
  return TwoDecimalsText(value, decimalSeparator);
}

std::string ChannelValueTextOrNumber(int channel, double value, std::string_view decimalSeparator) {
  if (auto text = ChannelValueText(channel, value, decimalSeparator)) return *std::move(text);
  return std::isfinite(value) ? IntegerText(RoundHalfEven(value)) : std::string("n/a");
}

}  // namespace brx1
