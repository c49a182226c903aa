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
bool SaveChartSvg(QCustomPlot& chart, const QString& path, QSize size) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QSvgGenerator svg;
  svg.setOutputDevice(&file);
  svg.setSize(size);
  svg.setViewBox(QRect(QPoint(0, 0), size));
  svg.setResolution(chart.logicalDpiX());  // the drawing's size on paper as on screen
  svg.setTitle(QFileInfo(path).completeBaseName());
  QCPPainter painter;
  if (!painter.begin(&svg)) return false;
  painter.setMode(QCPPainter::pmVectorized);
  chart.toPainter(&painter, size.width(), size.height());
  painter.end();
  return file.commit();
}

}  // namespace

Result<> SaveChartFile(QCustomPlot& chart, const QString& path, QSize size) {
  if (size.isEmpty()) size = chart.size();
  const QString extension = QFileInfo(path).suffix().toLower();
  const bool saved =
      extension == QLatin1String("pdf")   ? chart.savePdf(path, size.width(), size.height())
      : extension == QLatin1String("svg") ? SaveChartSvg(chart, path, size)
                                          : chart.savePng(path, size.width(), size.height());
  if (saved) return {};
  return Error{
      Error::Kind::Unwritable,
      path.toStdString(),
      {},
      {},
      QCoreApplication::translate("ChartFile", "%1 cannot be written.").arg(path).toStdString()};
}

}  // namespace brx1::ui
