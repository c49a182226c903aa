// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/frame_time_ticker.h"

#include <QFontMetricsF>

#include "present/chart_points.h"

namespace brx1::ui {

// An axis rect not yet laid out has width 0 or less, so the plot's width stands in.
int AxisPixels(const QCPAxis& axis) {
  const int length = axis.axisRect()->width();
  return length > 0 ? length : axis.parentPlot()->width();
}

QString FrameTimeTicker::labelOf(int frame) const {
  // Frames outside 1..frameCount_, or no label function, give an empty label, which measures zero
  // width and prints nothing.
  if (frame < 1 || frame > frameCount_ || !label_) return QString();
  return label_(frame);
}

// tickStep is ignored. LabelledFrames picks frames over the visible key range using the axis
// length and two minimums measured in the tick font: a two-space gap and a "00:00" label. It
// measures each candidate through labelOf.
QVector<double> FrameTimeTicker::createTickVector(double, const QCPRange& range) {
  const QFontMetricsF metrics(axis_->tickLabelFont());
  TimeAxisView view;
  view.firstKey = range.lower;
  view.lastKey = range.upper;
  view.pixels = AxisPixels(*axis_);
  view.frameCount = frameCount_;
  view.minGap = metrics.horizontalAdvance(QStringLiteral("  "));
  view.minLabel = metrics.horizontalAdvance(QStringLiteral("00:00"));
  const std::vector<int> frames =
      LabelledFrames(view, [&](int frame) { return metrics.horizontalAdvance(labelOf(frame)); });
  return QVector<double>(frames.begin(), frames.end());
}

QVector<QString> FrameTimeTicker::createLabelVector(const QVector<double>& ticks, const QLocale&,
                                                    QChar, int) {
  QVector<QString> texts;
  texts.reserve(ticks.size());
  // Each tick is a whole frame number, so the cast recovers that frame.
  for (double tick : ticks) texts.push_back(labelOf(static_cast<int>(tick)));
  return texts;
}

}  // namespace brx1::ui
