// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The chart as a file: a PNG picture, or a PDF or SVG drawing whose lines and labels stay sharp
// at any size.
#pragma once

#include <QSize>
#include <QString>

#include "core/error.h"

class QCustomPlot;

namespace brx1::ui {

// Writes the chart at `size` (empty: its size on screen) in the format the file name's extension
// asks for (.pdf, .svg; PNG for any other), replacing the file whole or not at all. The error reads
// "<path> cannot be written.": the plot does not say why.
Result<> SaveChartFile(QCustomPlot& chart, const QString& path, QSize size = {});

}  // namespace brx1::ui
