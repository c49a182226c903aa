// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// What the channel chart shows: one point per frame of the last parse, in frame order, labelled
// with the frame's time stamp, and which of those labels the time axis can print without overlap.
// No widgets; the window hands the points to its plot and asks for labels as the axis prints them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace brx1
