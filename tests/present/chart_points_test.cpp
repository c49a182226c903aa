// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The chart's points and the thinning of its time labels, without widgets.
#include "present/chart_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "decode/beacon_scanner.h"

namespace brx1 {
namespace {

// Builds fresh tables for one text: the channel table is set up first, then the text's frames are
// decoded into it.
TelemetryTables Parsed(const char* text) {
  TelemetryTables tables;
  InitChannels(tables);
  DecodeInputText(text, tables);
  return tables;
}

// What the window's chart shows of a channel: its caption and its points, frame n's at n - 1.
struct ChannelChart {
  std::string caption;
  std::vector<double> values;
};
// The caption is read only for a channel inside the channel table, so a number outside it leaves
// the caption empty instead of indexing past the table; points are still asked for with that
// number.
ChannelChart ChannelChartPoints(const TelemetryTables& tables, int channel) {
  ChannelChart chart;
  if (channel >= 0 && channel < kChannelSlots)
    chart.caption = ChannelCaption(tables.ChannelTable[channel]);
  int expected = 1;
  // The callback checks that frames come numbered 1, 2, 3 and so on, without gaps or repeats, so
  // pushing values in call order puts frame n's value at index n - 1.
  ForEachChartPoint(tables, channel, [&](int frame, double value) {
    EXPECT_EQ(frame, expected++);
    chart.values.push_back(value);
  });
  return chart;
}

TEST(ChannelChartPoints, OnePointPerFrameInOrderLabelledWithItsTimeStamp) {
  // The third line has no time of its own; the fourth inherits none either after a stamp-less
  // start, so labels repeat and may be empty, and each keeps its own frame.
  const TelemetryTables tables = Parsed(
      "BRX1 43 CC 40 80 5A 1230 0186A0 7F 00\n"
      "12:34 UTC BRX1 43 FF 40 80 5A 1230 0186A0 7F 00\n"
      "BRX1 43 00 40 FF 5A 1230 0186A0 7F 00\n"
      "12:35 UTC BRX1 43 CC 40 80 5A 1230 0186A0 7F 00\n");
  const ChannelChart voltage = ChannelChartPoints(tables, 2);
  EXPECT_EQ(voltage.caption, "Battery Voltage [V]");
  EXPECT_EQ(voltage.values.size(), 4u);
  std::vector<std::string_view> labels;
  // Labels are also asked for frame 0, before the first frame, and frame 5, past the last, and
  // both come back empty.
  for (int frame = 0; frame <= 5; ++frame) labels.push_back(FrameTimeLabel(tables, frame));
  EXPECT_EQ(labels, (std::vector<std::string_view>{"", "", "12:34", "12:34", "12:35", ""}));
  // The voltage byte is the second field, and these values fit 10 volts per 255 counts: CC (204)
  // gives 8.0, FF (255) gives 10.0 and 00 gives 0.0.
  EXPECT_DOUBLE_EQ(voltage.values[0], 8.0);
  EXPECT_DOUBLE_EQ(voltage.values[1], 10.0);
  EXPECT_DOUBLE_EQ(voltage.values[2], 0.0);

  // An open temperature sensor (byte FF) has no reading: NaN, which the plot leaves as a gap.
  const ChannelChart temperature = ChannelChartPoints(tables, 4);
  EXPECT_EQ(temperature.caption, "Battery Temp [C]");
  EXPECT_TRUE(std::isnan(temperature.values[2]));
  // Temperature is the fourth field, which is 80 in this frame, the same byte as in the first two
  // frames.
  EXPECT_NEAR(temperature.values[3], 24.88, 0.005);

  // The mode channel plots the raw mode numbers, not their words.
  EXPECT_EQ(ChannelChartPoints(tables, 0).values, (std::vector<double>{3, 3, 3, 3}));
  EXPECT_EQ(ChannelChartPoints(tables, 9).caption, "overcurr outbreak");
}

TEST(ChannelChartPoints, WithoutFramesOnlyTheCaption) {
  TelemetryTables tables = Parsed("12:34 UTC BRX1 43 CC 40 80 5A 1230 0186A0 7F 00\n");
  DecodeInputText("x", tables);  // slot 1 keeps the earlier frame, but it is not current
  // The second decode's text holds no frame, so the frame left over from the first text is neither
  // plotted nor labelled.
  const ChannelChart chart = ChannelChartPoints(tables, 11);
  EXPECT_EQ(chart.caption, "MOBC Curr [mA]");
  EXPECT_TRUE(chart.values.empty());
  EXPECT_EQ(FrameTimeLabel(tables, 1), "");
  EXPECT_EQ(ChannelChartPoints(tables, 17).caption, "");  // an unused slot of the channel table
  EXPECT_EQ(ChannelChartPoints(tables, 18).caption, "");  // outside the table: nothing
}

// Labels of `width` pixels each, except those listed.
std::function<double(int)> Widths(double width, std::map<int, double> exceptions = {}) {
  // The exceptions map is captured by value, so the returned function stays usable after Widths
  // returns.
  return [=](int frame) {
    const auto it = exceptions.find(frame);
    return it == exceptions.end() ? width : it->second;
  };
}

// Centred labels of neighbouring printed frames must leave the gap between them.
void ExpectNoOverlap(const TimeAxisView& view, const std::vector<int>& frames,
                     const std::function<double(int)>& width) {
  // Keys are frame numbers, so this is how many pixels one frame takes: 120 pixels over keys 0.5
  // to 12.5 gives 10.
  const double pixelsPerFrame = view.pixels / (view.lastKey - view.firstKey);
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const double distance = (frames[i] - frames[i - 1]) * pixelsPerFrame;
    // Each centred label reaches half its width towards its neighbour. The 1e-9 absorbs rounding
    // when the distance equals the need exactly, as in the crowded case: frames 1 and 4 lie 30
    // pixels apart and need 13 + 13 + 4.
    EXPECT_GE(distance + 1e-9, (width(frames[i]) + width(frames[i - 1])) / 2 + view.minGap)
        << "frames " << frames[i - 1] << " and " << frames[i];
  }
}

TEST(LabelledFrames, ThinsToTheLabelsThatFit) {
  struct Case {
    const char* what;
    TimeAxisView view;
    std::function<double(int)> width;
    std::vector<int> expected;  // empty: only check the spacing
    std::size_t atLeast;
  };
  // In the zoomed case a frame takes 500 / 20.5, about 24.4 pixels, which is less than 30 + 6. So
  // every second frame is printed (48.8 pixels apart), counted from frame 1 rather than from the
  // first visible frame, hence the odd numbers.
  const Case cases[] = {
      {"few frames on a wide axis: every frame",
       {0.5, 12.5, 480, 12, 6, 30},
       Widths(30),
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       12},
      {"empty labels keep their frames",
       {0.5, 3.5, 300, 3, 6, 30},
       Widths(30, {{2, 0}}),
       {1, 2, 3},
       3},
      {"crowded: every third frame from frame 1",
       {0.5, 12.5, 120, 12, 4, 26},
       Widths(26),
       {1, 4, 7, 10},
       4},
      {"one wider label than assumed widens the stride",
       {0.5, 12.5, 120, 12, 4, 26},
       Widths(26, {{7, 60}}),
       {1, 8},
       2},
      {"100 000 frames on 500 pixels", {0.5, 100000.5, 500, 100000, 6, 30}, Widths(30), {}, 10},
      {"zoomed in: only the visible frames, spaced from frame 1",
       {40.2, 60.7, 500, 100, 6, 30},
       Widths(30),
       {41, 43, 45, 47, 49, 51, 53, 55, 57, 59},
       10},
      {"no frames", {0.5, 1.5, 500, 0, 6, 30}, Widths(30), {}, 0},
      {"axis not laid out yet", {0.5, 12.5, 0, 12, 6, 30}, Widths(30), {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> frames = LabelledFrames(c.view, c.width);
    if (!c.expected.empty()) {
      EXPECT_EQ(frames, c.expected);
    }
    // The atLeast bound keeps the cases without an expected list, such as 100 000 frames, from
    // passing with too few labels.
    EXPECT_GE(frames.size(), c.atLeast);
    ExpectNoOverlap(c.view, frames, c.width);
    // Printed frames lie both among the frames that exist and within the visible keys: in the
    // zoomed case, 41 to 60.
    for (int f : frames) {
      EXPECT_GE(f, std::max(1.0, c.view.firstKey));
      EXPECT_LE(f, std::min<double>(c.view.frameCount, c.view.lastKey));
    }
  }
}

TEST(LabelledFrames, AsksOnlyForTheLabelsItMayPrint) {
  int asked = 0;
  const TimeAxisView view{0.5, 100000.5, 500, 100000, 6, 30};
  // The width callback counts its calls. Fewer than 100 calls for 100 000 frames means widths are
  // asked only for candidate labels, not for every frame.
  LabelledFrames(view, [&](int) {
    ++asked;
    return 30.0;
  });
  EXPECT_LT(asked, 100);
}

struct Point {
  double key;
  double value;
  bool operator==(const Point&) const = default;
};

// A point's column is its key divided by keysPerColumn, rounded down: with 10, keys 0 to 9 share
// column 0 and keys 10 to 12 form column 1. The sink collects kept points in the order
// ThinPerColumn hands them over.
std::vector<Point> Thinned(const std::vector<Point>& points, double keysPerColumn) {
  std::vector<Point> kept;
  ThinPerColumn(
      points.data(), points.size(),
      [&](double key) { return static_cast<long long>(std::floor(key / keysPerColumn)); },
      [&](const Point& point) { kept.push_back(point); });
  return kept;
}

TEST(ThinPerColumn, KeepsEachColumnsEndsAndExtremesInOrder) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    std::vector<Point> points;
    double keysPerColumn;
    std::vector<Point> expected;
  };
  // In the gap case, the NaN at key 4 ends the first run, where the first point is also the
  // lowest. In the second run, the two values of 2 keep only key 5, and the highest point is also
  // the last.
  const Case cases[] = {
      {"sparse: every point", {{1, 5}, {2, 6}, {3, 4}}, 1, {{1, 5}, {2, 6}, {3, 4}}},
      {"one column: first, lowest, highest, last in key order",
       {{0, 5}, {1, 9}, {2, 1}, {3, 7}, {4, 3}, {5, 6}},
       10,
       {{0, 5}, {1, 9}, {2, 1}, {5, 6}}},
      {"the low comes after the high",
       {{0, 5}, {1, 1}, {2, 9}, {3, 6}},
       10,
       {{0, 5}, {1, 1}, {2, 9}, {3, 6}}},
      {"extremes at the ends are kept once", {{0, 1}, {1, 5}, {2, 9}}, 10, {{0, 1}, {2, 9}}},
      {"columns on their own",
       {{0, 1}, {1, 3}, {2, 2}, {10, 8}, {11, 7}, {12, 9}},
       10,
       {{0, 1}, {1, 3}, {2, 2}, {10, 8}, {11, 7}, {12, 9}}},
      {"a gap stays a gap, with each side thinned on its own",
       {{0, 1}, {1, 9}, {2, 5}, {3, 4}, {4, nan}, {5, 2}, {6, 2}, {7, 3}},
       10,
       {{0, 1}, {1, 9}, {3, 4}, {4, nan}, {5, 2}, {7, 3}}},
      {"no points", {}, 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Point> kept = Thinned(c.points, c.keysPerColumn);
    ASSERT_EQ(kept.size(), c.expected.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(kept[i].key, c.expected[i].key);
      // NaN never equals itself, so an expected NaN is checked with isnan rather than EXPECT_EQ.
      if (std::isnan(c.expected[i].value))
        EXPECT_TRUE(std::isnan(kept[i].value));
      else
        EXPECT_EQ(kept[i].value, c.expected[i].value);
    }
  }
}

TEST(ThinPerColumn, AMillionPointsBecomeAtMostFourPerColumn) {
  std::vector<Point> points;
  // 7919 shares no factor with 1000, so every thousand consecutive n give each value from 0 to 999
  // once. The extremes 0 and 999 therefore occur, and keeping each column's extremes must keep
  // them.
  for (long long n = 1; n <= 1000000; ++n) points.push_back({double(n), double((n * 7919) % 1000)});
  const std::vector<Point> kept = Thinned(points, 1000000.0 / 500);
  // At 2000 keys a column, keys 1 to 1 000 000 fall in columns 0 to 500, which makes 501 columns;
  // the last column holds key 1 000 000 alone.
  EXPECT_LE(kept.size(), 4u * 501);
  EXPECT_EQ(kept.front(), points.front());
  EXPECT_EQ(kept.back(), points.back());
  const auto [low, high] = std::minmax_element(
      kept.begin(), kept.end(), [](const Point& a, const Point& b) { return a.value < b.value; });
  EXPECT_EQ(low->value, 0);
  EXPECT_EQ(high->value, 999);
}

TEST(ChartTitle, NamesTheChannelAndTheTimeSpan) {
  using namespace std::chrono;
  const UtcTime morning = sys_days(year(2026) / 12 / 13) + hours(12) + minutes(34);
  const UtcTime later = morning + minutes(11);
  // Twelve hours on from 12:34 is 00:34 of the next day, which the across-midnight case uses.
  const UtcTime nextDay = morning + hours(12);
  struct Case {
    const char* what;
    ChartSpanEnd first;
    ChartSpanEnd last;
    std::string expected;
  };
  // A date appears only when the ends carry a time value besides their label. It is written once
  // for one day and at both ends across midnight; ends within the same minute print a single time;
  // and an end with an empty label drops out.
  const Case cases[] = {
      {"dated, one day",
       {"12:34", morning},
       {"12:45", later},
       "Battery Temp [C], 2026-12-13 12:34 to 12:45 UTC"},
      {"across midnight",
       {"12:34", morning},
       {"00:34", nextDay},
       "Battery Temp [C], 2026-12-13 12:34 to 2026-12-14 00:34 UTC"},
      {"stamps only", {"12:34", {}}, {"12:45", {}}, "Battery Temp [C], 12:34 to 12:45 UTC"},
      {"one time",
       {"12:34", morning},
       {"12:34", morning + seconds(20)},
       "Battery Temp [C], 2026-12-13 12:34 UTC"},
      {"the first without a time", {"", {}}, {"12:45", {}}, "Battery Temp [C], 12:45 UTC"},
      {"no time at all", {"", {}}, {"", {}}, "Battery Temp [C]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChartTitle("Battery Temp [C]", c.first, c.last), c.expected);
  }
}

}  // namespace
}  // namespace brx1
