// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The main window's client area, laid out from the places its areas were designed at (in twips)
// and grown or shrunk with the window.
//
// At the designed size every area sits exactly where the window's first layout put it. The window
// then grows to the right and down: every area takes the extra width, and the input box and the
// chart share the extra height in the proportion of their designed heights, while the telemetry
// panel and the bottom bar keep theirs. Shrinking stops at the designed width and at a height at
// which the input box still shows three lines and the chart its axes: the minimum size, at which
// nothing is clipped.
#pragma once

#include <QLayout>
#include <QList>
#include <QPointF>

namespace brx1::ui {

class ClientAreaLayout : public QLayout {
 public:
  // The areas of `clientArea`, top to bottom; `chart` is the plot inside `chartFrame`.
  ClientAreaLayout(QWidget* clientArea, QWidget* inputBox, QWidget* telemetryPanel,
                   QWidget* chartFrame, QWidget* chart, QWidget* bottomBar);
  ~ClientAreaLayout() override;

  // The designed size, and the least size at which nothing is clipped.
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }

  // The areas are given at construction; QLayout's own bookkeeping of them.
  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override { return static_cast<int>(items_.size()); }

 private:
  // Pixels per twip across and down, at the client area's dpi and the desktop's font (see
  // FontScale()).
  QPointF pixelsPerTwip() const;

  QWidget* clientArea_;
  QWidget* inputBox_;
  QWidget* telemetryPanel_;
  QWidget* chartFrame_;
  QWidget* chart_;
  QWidget* bottomBar_;
  QList<QLayoutItem*> items_;
};

}  // namespace brx1::ui
