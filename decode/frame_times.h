// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Full UTC times of beacon frames.
//
// A beacon line carries only the hour and minute ("12:34 UTC"). The date comes from elsewhere: a
// decoder that prefixes its lines with a full date-time gives each of those frames its own time;
// every other frame takes the date of the pass (given by the user, today's UTC date by default).
// A pass may cross midnight, so a stamp that goes backwards by more than twelve hours from the one
// before it starts the next day; smaller steps back are lines printed out of order or repeated,
// and stay on the same day.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brx1 {

using UtcTime = std::chrono::sys_seconds;
using UtcDate = std::chrono::sys_days;

// Minutes after midnight of a stamp that reads exactly "HH:MM" (00:00 to 23:59); none for an
// empty stamp or anything else.
std::optional<int> StampMinuteOfDay(std::string_view stamp);

// The date of "YYYY-MM-DD" (a real calendar date, four-digit year); none for anything else.
std::optional<UtcDate> ParseUtcDate(std::string_view text);

// Today's date in UTC.
UtcDate TodayUtc();

// "2026-12-13T12:34:00.000Z": ISO 8601 in UTC with milliseconds, as telemetry servers take it.
std::string IsoUtcMillis(UtcTime time);

// Gives frames their full times one by one, in input order: the streaming form of FrameTimes().
class FrameClock {
 public:
  explicit FrameClock(UtcDate passDate) : day_(passDate) {}

  // The full time of the next frame: its decoder time when it has one, otherwise its stamp on
  // the current day of the pass; none when it has neither. Every valid stamp moves the clock on,
  // so that midnight is noticed even on lines that carry a decoder time.
  std::optional<UtcTime> next(std::string_view timeStamp,
                              std::optional<UtcTime> decoderTime = std::nullopt);

 private:
  UtcDate day_;
  std::optional<int> lastMinute_;  // of the last valid stamp
};

// One frame as far as its time is concerned.
struct FrameTimeSource {
  std::string_view timeStamp;  // the five characters before "UTC"; may be empty or junk
  std::optional<UtcTime> decoderTime =
      std::nullopt;  // from a decoder's line prefix, when it printed one
};

// The full time of each frame of one input, in order (FrameClock over all of them).
std::vector<std::optional<UtcTime>> FrameTimes(std::span<const FrameTimeSource> frames,
                                               UtcDate passDate);

}  // namespace brx1
