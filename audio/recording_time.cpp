// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "audio/recording_time.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace brx1 {
namespace {

// Reads exactly `count` digits at text[at].
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
  // A text too short for the digits gives nothing rather than reading past its end.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Date and time from digits already read; nothing when either does not exist.
std::optional<std::int64_t> ToSeconds(int year, int month, int day, int hour, int minute,
                                      int second) {
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(unsigned(month)),
                                         std::chrono::day(unsigned(day))};
  // year_month_day::ok() checks month lengths and leap years, so 2026-02-29 gives nothing.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const std::chrono::sys_days days{date};
  // sys_days counts days from 1970-01-01: 1970-01-02 00:00:01 gives 1 * 86400 + 1 = 86401.
  return std::int64_t(days.time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60 + second;
}

// "YYYY-MM-DD?HH?MM?SS" with the given separators at text[at]; seconds optional when
// `secondsOptional`. Sets `end` to the first character after it.
std::optional<std::int64_t> ReadDateTime(std::string_view text, std::size_t at, char dateTime,
                                         char timeSeparator, bool secondsOptional,
                                         std::size_t& end) {
  // The fields sit at fixed offsets: year 0-3, month 5-6, day 8-9, hour 11-12, minute 14-15. These
  // reads succeeding proves the text reaches at+16, so the separator checks below stay in range.
  auto year = Digits(text, at, 4), month = Digits(text, at + 5, 2), day = Digits(text, at + 8, 2);
  auto hour = Digits(text, at + 11, 2), minute = Digits(text, at + 14, 2);
  if (!year || !month || !day || !hour || !minute) return std::nullopt;
  if (text[at + 4] != '-' || text[at + 7] != '-' || text[at + 13] != timeSeparator)
    return std::nullopt;
  // A 'T' separator also accepts a blank, so "2026-12-13 12:34" reads as well.
  if (text[at + 10] != dateTime && !(dateTime == 'T' && text[at + 10] == ' ')) return std::nullopt;
  int second = 0;
  end = at + 16;
  // Seconds are taken only when the time separator follows the minutes. "12:34" ends at at+16 with
  // second 0 when they are optional; otherwise it gives nothing.
  if (end < text.size() && text[end] == timeSeparator) {
    auto seconds = Digits(text, end + 1, 2);
    if (!seconds) return std::nullopt;
    second = *seconds;
    end += 3;
  } else if (!secondsOptional) {
    return std::nullopt;
  }
  return ToSeconds(*year, *month, *day, *hour, *minute, second);
}

}  // namespace

std::optional<std::int64_t> ParseUtcTime(std::string_view text) {
  std::size_t end = 0;
  const auto time = ReadDateTime(text, 0, 'T', ':', true, end);
  if (!time) return std::nullopt;
  const std::string_view rest = text.substr(end);
  // Any other remainder, such as "+02:00", rejects the whole text.
  if (rest.empty() || rest == "Z" || rest == " UTC") return time;
  return std::nullopt;
}

std::optional<std::int64_t> TimeFromFileName(std::string_view path) {
  // Only the last path component is searched, so a date in a directory name is ignored.
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::optional<std::int64_t> found;
  // Every start that leaves room for the full 19-character form with seconds is tried, so
  // name[at+10] is in range. Each valid match overwrites `found`, so the last one wins.
  for (std::size_t at = 0; at + 19 <= name.size(); ++at) {
    if (name[at + 10] != 'T') continue;
    std::size_t end = 0;
    if (auto time = ReadDateTime(name, at, 'T', '-', false, end)) found = time;
  }
  return found;
}

std::string BeaconLogLine(const AudioBeacon& beacon, std::optional<std::int64_t> recordingStart) {
  if (!recordingStart) return "BRX1 " + beacon.payload;
  // The offset is floored: a start of 0 and an offset of 59.9 s land at 00:00.
  const std::int64_t at = *recordingStart + std::int64_t(std::floor(beacon.startSeconds));
  // The double modulo keeps the time of day in 0 to 86399 for starts before 1970, where % can be
  // negative: -60 gives 86340, "23:59".
  const std::int64_t ofDay = ((at % 86400) + 86400) % 86400;
  char time[8];
  std::snprintf(time, sizeof time, "%02d:%02d", int(ofDay / 3600), int(ofDay / 60 % 60));
  return std::string(time) + " UTC BRX1 " + beacon.payload;
}

}  // namespace brx1
