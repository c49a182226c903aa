// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/chart_file.h"

#include <qcustomplot.h>

#include <QFileInfo>
#include <QSaveFile>
#include <QSvgGenerator>

namespace brx1::ui {
namespace {

// The plot writes PNG and PDF itself; SVG goes through Qt's SVG painter device.
bool SaveChartSvg(QCustomPlot& chart, const QString& path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QSvgGenerator svg;
  svg.setOutputDevice(&file);
  svg.setSize(chart.size());
  svg.setViewBox(QRect(QPoint(0, 0), chart.size()));
  svg.setResolution(chart.logicalDpiX());  // the drawing's size on paper as on screen
  svg.setTitle(QFileInfo(path).completeBaseName());
  QCPPainter painter;
  if (!painter.begin(&svg)) return false;
  painter.setMode(QCPPainter::pmVectorized);
  chart.toPainter(&painter, chart.width(), chart.height());
  painter.end();
  return file.commit();
}

}  // namespace

bool SaveChartFile(QCustomPlot& chart, const QString& path) {
  const QString extension = QFileInfo(path).suffix().toLower();
  if (extension == QLatin1String("pdf")) return chart.savePdf(path);
  if (extension == QLatin1String("svg")) return SaveChartSvg(chart, path);
  return chart.savePng(path);
}

}  // namespace brx1::ui
