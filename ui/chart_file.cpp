// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/chart_file.h"

#include <qcustomplot.h>

#include <QCoreApplication>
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

Result<> SaveChartFile(QCustomPlot& chart, const QString& path) {
  const QString extension = QFileInfo(path).suffix().toLower();
  const bool saved = extension == QLatin1String("pdf")   ? chart.savePdf(path)
                     : extension == QLatin1String("svg") ? SaveChartSvg(chart, path)
                                                         : chart.savePng(path);
  if (saved) return {};
  return Error{
      Error::Kind::Unwritable,
      path.toStdString(),
      {},
      {},
      QCoreApplication::translate("ChartFile", "%1 cannot be written.").arg(path).toStdString()};
}

}  // namespace brx1::ui
