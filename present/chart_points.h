// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// What the channel chart shows: one point per frame of the last parse, in frame order, labelled
// with the frame's time stamp, and which of those labels the time axis can print without overlap.
// No widgets; the window hands the points to its plot and asks for labels as the axis prints them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/frame_times.h"
#include "decode/telemetry_tables.h"

namespace brx1 {

// Calls point(frame, value) for the points of channel c (0 to 17) over frames 1 to FrameCount, in
// frame order, without collecting them: the window writes them straight into its plot. NaN (no
// reading) is a gap. Without frames, or for a channel outside the table, there are none.
template <class Point>
void ForEachChartPoint(const TelemetryTables& tables, int channel, Point&& point) {
  if (channel < 0 || channel >= kChannelSlots) return;
  // The table holds every counted frame; the check only guards against a count it never stored.
  for (int n = 1; n <= tables.FrameCount && tables.FrameTable.contains(n); ++n)
    point(n, tables.FrameTable[n].Value(channel));
}

// The label of frame n on the time axis: its time stamp, which may repeat another or be empty.
// Empty for a frame outside 1 to FrameCount. Valid until the next parse. Labels are asked for
// only as the axis prints them, so a long series costs none until then.
std::string_view FrameTimeLabel(const TelemetryTables& tables, int frame);

// How the time axis is laid out when its labels are chosen.
struct TimeAxisView {
  double firstKey = 0;  // visible range of the axis, in frames
  double lastKey = 0;
  double pixels = 0;    // length of the axis on screen
  int frameCount = 0;   // frames 1 to frameCount carry labels
  double minGap = 0;    // blank pixels kept between neighbouring labels
  double minLabel = 0;  // width assumed for a label before any is measured ("00:00")
};

// The frames whose labels the axis prints: every stride-th frame counted from frame 1, with the
// smallest stride at which the widest printed label and the gap fit between neighbours, so centred
// labels never overlap. Each label keeps its own frame, whether it repeats another or is empty.
// `labelWidth(frame)` gives the width of a frame's label in pixels; it is asked only for the
// frames that may be printed, so a long series costs no more than a short one.
std::vector<int> LabelledFrames(const TimeAxisView& view,
                                const std::function<double(int frame)>& labelWidth);

// The points of a line as it is drawn: a pass of a million frames has thousands of them in every
// column of pixels, and drawing them all is slow and shows no more. Points sorted by key are
// reduced column by column to the first, the lowest, the highest and the last of each column, in
// key order, so that the line keeps its shape, its extremes and its joins to the neighbouring
// columns. A point without a reading (NaN) is a gap and is kept, so that the line breaks there as
// before; the runs on either side of it are reduced on their own.
//
// `points` has `count` elements with members `key` and `value`, sorted by key; `column(key)` gives
// a key's column (any whole number, rising with the key); `keep(point)` receives the points kept,
// in order. The data itself is never changed: only its drawing is thinned.
template <class Point, class Column, class Keep>
void ThinPerColumn(const Point* points, std::size_t count, Column&& column, Keep&& keep) {
  std::size_t start = 0;
  while (start < count) {
    if (std::isnan(points[start].value)) {
      keep(points[start++]);
      continue;
    }
    // One column's run of readings: [start, end).
    const auto here = column(points[start].key);
    std::size_t lowest = start;
    std::size_t highest = start;
    std::size_t end = start + 1;
    for (; end < count && !std::isnan(points[end].value) && column(points[end].key) == here;
         ++end) {
      if (points[end].value < points[lowest].value) lowest = end;
      if (points[end].value > points[highest].value) highest = end;
    }
    std::size_t kept[4] = {start, lowest, highest, end - 1};
    std::sort(kept, kept + 4);
    for (std::size_t i = 0; i < 4; ++i)
      if (i == 0 || kept[i] != kept[i - 1]) keep(points[kept[i]]);
    start = end;
  }
}

// One end of the time span a chart shows: the frame's stamp and, when the date is known, its full
// time.
struct ChartSpanEnd {
  std::string_view stamp;
  std::optional<UtcTime> fullTime;
};

// The title of a saved or copied chart: the channel's caption and the time span of the frames it
// shows, "Battery Temp [C], 2026-12-13 12:34 to 12:45 UTC". Full times give the date (both dates
// when the span crosses midnight); without them the stamps stand alone ("12:34 to 12:45 UTC"); a
// single time is given once, and without any time the caption stands alone.
std::string ChartTitle(std::string_view caption, const ChartSpanEnd& first,
                       const ChartSpanEnd& last);

}  // namespace brx1
