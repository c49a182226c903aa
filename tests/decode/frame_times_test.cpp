// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "decode/frame_times.h"

namespace brx1 {
namespace {

using namespace std::chrono_literals;

const UtcDate kPassDate = UtcDate(2026y / 12 / 13);

// The ISO texts of the frames' times, "-" for a frame without one.
std::vector<std::string> TimesOf(const std::vector<FrameTimeSource>& frames,
                                 UtcDate passDate = kPassDate) {
  std::vector<std::string> texts;
  for (const auto& time : FrameTimes(frames, passDate))
    texts.push_back(time ? IsoUtcMillis(*time) : "-");
  return texts;
}

TEST(FrameTimes, StampsOnThePassDateRollingOverAtMidnight) {
  const struct {
    const char* name;
    std::vector<FrameTimeSource> frames;
    std::vector<std::string> expected;
  } cases[] = {
      {"one frame", {{"12:34"}}, {"2026-12-13T12:34:00.000Z"}},
      {"midnight crossed",
       {{"23:58"}, {"23:59"}, {"00:00"}, {"00:01"}},
       {"2026-12-13T23:58:00.000Z", "2026-12-13T23:59:00.000Z", "2026-12-14T00:00:00.000Z",
        "2026-12-14T00:01:00.000Z"}},
      // Lines out of order or repeated go back a little and stay on their day.
      {"small step back",
       {{"12:40"}, {"12:34"}, {"00:41"}},
       {"2026-12-13T12:40:00.000Z", "2026-12-13T12:34:00.000Z", "2026-12-13T00:41:00.000Z"}},
      {"exactly twelve hours back stays",
       {{"12:00"}, {"00:00"}},
       {"2026-12-13T12:00:00.000Z", "2026-12-13T00:00:00.000Z"}},
      {"twelve hours and a minute back rolls",
       {{"12:01"}, {"00:00"}},
       {"2026-12-13T12:01:00.000Z", "2026-12-14T00:00:00.000Z"}},
      // A long log over several days, and the year's end.
      {"two midnights",
       {{"22:00"}, {"03:00"}, {"22:00"}, {"03:00"}},
       {"2026-12-13T22:00:00.000Z", "2026-12-14T03:00:00.000Z", "2026-12-14T22:00:00.000Z",
        "2026-12-15T03:00:00.000Z"}},
      // Frames without a valid stamp get no time and do not disturb the day.
      {"junk between",
       {{"23:50"}, {""}, {"24:00"}, {"12:5O"}, {"1:234"}, {"00:10"}},
       {"2026-12-13T23:50:00.000Z", "-", "-", "-", "-", "2026-12-14T00:10:00.000Z"}},
      // A decoder's own date-time wins for its frame; its stamp still moves the day on.
      {"decoder time",
       {{"23:59"}, {"00:01", UtcTime(UtcDate(2027y / 1 / 2)) + 1min + 7s}, {"00:02"}},
       {"2026-12-13T23:59:00.000Z", "2027-01-02T00:01:07.000Z", "2026-12-14T00:02:00.000Z"}},
      {"decoder time without a stamp",
       {{"", UtcTime(kPassDate) + 5h}},
       {"2026-12-13T05:00:00.000Z"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TimesOf(c.frames), c.expected);
  }
  EXPECT_EQ(TimesOf({{"23:30"}, {"00:30"}}, UtcDate(2024y / 2 / 28)).back(),
            "2024-02-29T00:30:00.000Z");
}

TEST(FrameTimes, StreamingClockMatchesWholeInput) {
  FrameClock clock(kPassDate);
  EXPECT_EQ(IsoUtcMillis(*clock.next("23:00")), "2026-12-13T23:00:00.000Z");
  EXPECT_FALSE(clock.next("xx:xx"));
  EXPECT_EQ(IsoUtcMillis(*clock.next("01:00")), "2026-12-14T01:00:00.000Z");
}

TEST(FrameTimes, PassDateText) {
  EXPECT_EQ(ParseUtcDate("2026-12-13"), kPassDate);
  EXPECT_EQ(ParseUtcDate("2024-02-29"), UtcDate(2024y / 2 / 29));
  for (const char* bad : {"", "2026-12-1", "2026-13-01", "2025-02-29", "2026-00-10", "2026/12/13",
                          "2026-12-13 ", "+026-12-13", "2026-1a-13", "26-12-13"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseUtcDate(bad));
  }
}

}  // namespace
}  // namespace brx1
