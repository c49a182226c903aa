// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The chart's time axis: a tick at each labelled frame, its label the frame's time stamp, thinned
// to as many as fit side by side. Time stamps repeat and may be empty, so the ticks are placed by
// frame, never looked up by label.
#pragma once

#include <qcustomplot.h>

#include <functional>

namespace brx1::ui {

// Length of the axis on screen, in pixels. Before the plot's first layout the axis has no length
// yet; the plot's width is close to it.
int AxisPixels(const QCPAxis& axis);

class FrameTimeTicker : public QCPAxisTicker {
 public:
  // `axis` is the axis this ticker serves; its length and tick label font decide the thinning.
  explicit FrameTimeTicker(QCPAxis* axis) : axis_(axis) {}

  // Frames 1 to frameCount carry labels; `label(n)` gives frame n's. It is asked only for the
  // frames the axis may print.
  void setFrames(int frameCount, std::function<QString(int frame)> label) {
    frameCount_ = frameCount;
    label_ = std::move(label);
  }

 protected:
  QVector<double> createTickVector(double tickStep, const QCPRange& range) override;
  QVector<QString> createLabelVector(const QVector<double>& ticks, const QLocale& locale,
                                     QChar formatChar, int precision) override;
  int getSubTickCount(double) override { return 0; }

 private:
  QString labelOf(int frame) const;

  QCPAxis* axis_;
  int frameCount_ = 0;
  std::function<QString(int frame)> label_;
};

}  // namespace brx1::ui
