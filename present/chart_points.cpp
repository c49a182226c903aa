// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "present/chart_points.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace brx1 {

std::string_view FrameTimeLabel(const TelemetryTables& tables, int frame) {
  if (frame < 1 || frame > tables.FrameCount || !tables.FrameTable.contains(frame)) return {};
  return tables.FrameTable[frame].TimeStamp();
}

std::vector<int> LabelledFrames(const TimeAxisView& view,
                                const std::function<double(int frame)>& labelWidth) {
  std::vector<int> frames;
  const double span = view.lastKey - view.firstKey;
  if (view.frameCount <= 0 || !(span > 0) || !(view.pixels > 0)) return frames;
  const double pixelsPerFrame = view.pixels / span;
  const long long first = std::max(1.0, std::ceil(view.firstKey));
  const long long last = std::min<double>(view.frameCount, std::floor(view.lastKey));
  if (first > last) return frames;

  // Neighbours stride frames apart fit when stride * pixelsPerFrame covers the wider of the two
  // labels (half of each, centred) plus the gap.
  auto strideFor = [&](double widest) {
    return std::max(1LL,
                    static_cast<long long>(std::ceil((widest + view.minGap) / pixelsPerFrame)));
  };
  // Start from the usual width of a time stamp, then measure the labels that would be printed;
  // a wider one than assumed widens the stride. The stride only grows, so this ends.
  long long stride = strideFor(view.minLabel);
  for (;;) {
    frames.clear();
    double widest = 0;
    // Counting from frame 1 keeps the printed frames in place while the view pans.
    for (long long f = 1 + (first - 1 + stride - 1) / stride * stride; f <= last; f += stride) {
      frames.push_back(static_cast<int>(f));
      widest = std::max(widest, labelWidth(static_cast<int>(f)));
    }
    const long long needed = strideFor(widest);
    if (needed <= stride) return frames;
    stride = needed;
  }
}

namespace {

// "2026-12-13 12:34", "12:34" of a span's end; empty without a time.
std::string EndText(const ChartSpanEnd& end, bool withDate) {
  if (end.fullTime) {
    const std::string iso = IsoUtcMillis(*end.fullTime);  // 2026-12-13T12:34:00.000Z
    return withDate ? iso.substr(0, 10) + " " + iso.substr(11, 5) : iso.substr(11, 5);
  }
  return std::string(end.stamp);
}

}  // namespace

std::string ChartTitle(std::string_view caption, const ChartSpanEnd& first,
                       const ChartSpanEnd& last) {
  std::string title(caption);
  const bool dated = first.fullTime && last.fullTime;
  const bool sameDay = dated && std::chrono::floor<std::chrono::days>(*first.fullTime) ==
                                    std::chrono::floor<std::chrono::days>(*last.fullTime);
  const std::string from = EndText(first, dated);
  const std::string to = EndText(last, dated && !sameDay);
  using std::chrono::minutes;
  const bool single = dated ? std::chrono::floor<minutes>(*first.fullTime) ==
                                  std::chrono::floor<minutes>(*last.fullTime)
                            : from == to;
  if (from.empty() && to.empty()) return title;
  title += ", ";
  if (single || to.empty())
    title += from;
  else if (from.empty())
    title += to;
  else
    title += from + " to " + to;
  return title + " UTC";
}

}  // namespace brx1
