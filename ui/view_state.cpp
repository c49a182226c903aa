// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/view_state.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace brx1::ui {
namespace {

// The key that ReadTimeAxis and WriteTimeAxis share. The two values below are the only texts
// ReadTimeAxis accepts.
constexpr char kTimeAxisKey[] = "chart/time_axis";
constexpr char kByFrame[] = "frame";
constexpr char kByUtcTime[] = "utc";

}  // namespace

std::optional<TimeAxis> ReadTimeAxis(const QString& file) {
  // An empty path or a path that is not a regular file gives no axis, without opening any
  // settings.
  if (file.isEmpty() || !QFileInfo(file).isFile()) return std::nullopt;
  const QSettings state(file, QSettings::IniFormat);
  const QString axis = state.value(QLatin1String(kTimeAxisKey)).toString();
  if (axis == QLatin1String(kByFrame)) return TimeAxis::ByFrame;
  if (axis == QLatin1String(kByUtcTime)) return TimeAxis::ByUtcTime;
  // Any other stored text, or a missing key, also gives no axis.
  return std::nullopt;
}

bool WriteTimeAxis(const QString& file, TimeAxis axis) {
  // If the file's folder cannot be made, this returns false before anything is written.
  if (file.isEmpty() || !QDir().mkpath(QFileInfo(file).absolutePath())) return false;
  QSettings state(file, QSettings::IniFormat);
  state.setValue(QLatin1String(kTimeAxisKey),
                 QLatin1String(axis == TimeAxis::ByFrame ? kByFrame : kByUtcTime));
  // Writing now means the status below reports this write's outcome.
  state.sync();
  return state.status() == QSettings::NoError;
}

}  // namespace brx1::ui
