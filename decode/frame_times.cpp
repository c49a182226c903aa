// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "decode/frame_times.h"

#include <charconv>
#include <cstdio>

namespace brx1 {
namespace {

// A step back longer than this is taken as midnight passing, not as lines out of order.
constexpr int kRolloverMinutes = 12 * 60;

// The number written by exactly `text` (decimal digits only), or none.
std::optional<int> Digits(std::string_view text) {
  int value = 0;
  // Non-digits are refused first because from_chars would accept a leading minus. Empty text fails
  // in from_chars, and so does a value too large for int.
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int> StampMinuteOfDay(std::string_view stamp) {
  // "12:34" gives 12 * 60 + 34 = 754. "24:00", "12.34" and "1:234" give none.
  if (stamp.size() != 5 || stamp[2] != ':') return std::nullopt;
  const std::optional<int> hour = Digits(stamp.substr(0, 2));
  const std::optional<int> minute = Digits(stamp.substr(3, 2));
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  return *hour * 60 + *minute;
}

std::optional<UtcDate> ParseUtcDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const std::optional<int> year = Digits(text.substr(0, 4));
  const std::optional<int> month = Digits(text.substr(5, 2));
  const std::optional<int> day = Digits(text.substr(8, 2));
  if (!year || !month || !day) return std::nullopt;
  // ok() rejects days the month lacks, such as 2023-02-29, and months outside 1 to 12.
  const std::chrono::year_month_day date{std::chrono::year(*year),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok()) return std::nullopt;
  return UtcDate(date);
}

UtcDate TodayUtc() {
  return std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
}

std::string IsoUtcMillis(UtcTime time) {
  const UtcDate day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date(day);
  // The time since midnight is split into hours, minutes and seconds. UtcTime holds whole seconds,
  // so the milliseconds are always written as 000.
  const std::chrono::hh_mm_ss clock(time - day);
  char text[40];
  const int length = std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.000Z", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
      static_cast<int>(clock.seconds().count()));
  return std::string(text, static_cast<std::size_t>(length));
}

std::optional<UtcTime> FrameClock::next(std::string_view timeStamp,
                                        std::optional<UtcTime> decoderTime) {
  const std::optional<int> minute = StampMinuteOfDay(timeStamp);
  if (minute) {
    // Going from 23:50 (1430) to 00:05 (5) is a step back of 1425 minutes, more than 720, so the
    // day advances. Going from 13:00 to 12:00 is a step back of 60 and stays on the same day. A
    // step back of exactly 720 does not advance.
    if (lastMinute_ && *lastMinute_ - *minute > kRolloverMinutes) day_ += std::chrono::days(1);
    lastMinute_ = minute;
  }
  // The stamp has already moved the clock, so a frame carrying a decoder time still marks midnight
  // for the frames after it.
  if (decoderTime) return decoderTime;
  if (!minute) return std::nullopt;
  // A 00:05 stamp on a pass dated 2026-12-13 becomes 2026-12-13T00:05:00Z, or the next day's date
  // after a rollover.
  return UtcTime(day_) + std::chrono::minutes(*minute);
}

std::vector<std::optional<UtcTime>> FrameTimes(std::span<const FrameTimeSource> frames,
                                               UtcDate passDate) {
  // A single clock runs over all the frames, so a day gained at one rollover carries to every
  // later frame.
  FrameClock clock(passDate);
  std::vector<std::optional<UtcTime>> times;
  times.reserve(frames.size());
  for (const FrameTimeSource& frame : frames)
    times.push_back(clock.next(frame.timeStamp, frame.decoderTime));
  return times;
}

}  // namespace brx1
