// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include <gtest/gtest.h>

#include <cmath>

#include "present/value_text.h"

namespace brx1 {
namespace {

struct TextCase {
  int channel;
  double value;
  const char* text;  // nullptr: no text, the box keeps what it shows
};

// Status channels 0 and 1 give no text for unknown codes; decimal channels show two places, NaN as
// "n/a" and -0.001 as "0.00" without a sign; whole-number channels round ties to even (2.5 to 2,
// 3.5 to 4). Channel 10 adds a duration at half a second per count, rounded the same way: 100000
// gives 50000 s, 0d 13:53:20, and 5 gives 2.5 s, shown as 00:00:02.
TEST(ChannelValueText, GivesTheTextOfEveryKindOfChannel) {
  const TextCase cases[] = {
      {0, 3, "safe hold nominal"},
      {0, 2, "response to cmd  "},
      {0, 21, "MTQ test"},
      {0, 1, nullptr},
      {0, 22, nullptr},
      {0, 0, nullptr},
      {1, 0, "low batt"},
      {1, 2, "low temp"},
      {1, 4, "low voltage"},
      {1, 6, nullptr},
      {1, 1, nullptr},
      {2, 8, "8.00"},
      {3, 1007.872, "1007.87"},
      {4, 24.8835, "24.88"},
      {11, 127, "127.00"},
      {4, -62.52, "-62.52"},
      {4, -0.001, "0.00"},
      {4, NAN, "n/a"},
      {5, 90, "90"},
      {7, 2.5, "2"},
      {8, 3.5, "4"},
      {9, 0, "0"},
      {10, 100000, "100000 (0d 13:53:20)"},
      {10, 0, "0 (0d 00:00:00)"},
      {10, 3, "3 (0d 00:00:02)"},
      {10, 5, "5 (0d 00:00:02)"},
      {10, 16777215, "16777215 (97d 02:10:08)"},
  };
  for (const TextCase& c : cases) {
    const auto text = ChannelValueText(c.channel, c.value, ".");
    if (c.text == nullptr)
      EXPECT_FALSE(text.has_value()) << c.channel << " " << c.value;
    else
      EXPECT_EQ(text.value_or("<none>"), c.text) << c.channel << " " << c.value;
  }
}

// The separator only changes the decimal channels; channel 10's duration has no fraction, so its
// text stays the same.
TEST(ChannelValueText, UsesTheGivenDecimalSeparator) {
  EXPECT_EQ(ChannelValueText(3, 1007.872, ","), "1007,87");
  EXPECT_EQ(ChannelValueText(10, 100000, ","), "100000 (0d 13:53:20)");
}

// Where ChannelValueText would give nothing, the bare number is written; a known code keeps its
// text.
TEST(ChannelValueText, StatusChannelsFallBackToTheirNumber) {
  EXPECT_EQ(ChannelValueTextOrNumber(0, 25, "."), "25");
  EXPECT_EQ(ChannelValueTextOrNumber(1, 7, "."), "7");
  EXPECT_EQ(ChannelValueTextOrNumber(1, 0, "."), "low batt");
}

// Days are floored, so -1 s reads as day -1 plus 23:59:59.
TEST(FormatDuration, WritesDaysHoursMinutesSeconds) {
  const struct {
    std::int32_t seconds;
    const char* text;
  } cases[] = {{0, "0d 00:00:00"},
               {86399, "0d 23:59:59"},
               {86400, "1d 00:00:00"},
               {100000, "1d 03:46:40"},
               {8388608, "97d 02:10:08"},
               {-1, "-1d 23:59:59"},
               {INT32_MAX, "24855d 03:14:07"}};
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace brx1
