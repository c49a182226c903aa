// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/save_names.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "decode/channel_table.h"

namespace brx1::ui {

// With a log, the name goes into the log's own folder: "/logs/pass-0412.log" and "frames.csv" give
// "/logs/pass-0412-frames.csv".
QString NameBesideLog(const QString& logPath, const QString& what) {
  if (logPath.isEmpty()) return what;
  const QFileInfo log(logPath);
  // completeBaseName: "pass.2026.log" keeps "pass.2026".
  return log.dir().filePath(QStringLiteral("%1-%2").arg(log.completeBaseName(), what));
}

QString ChannelFilePart(int channel) {
  const ChannelEntry* entry = FindChannel(channel);
  if (entry == nullptr) return QStringLiteral("chart");
  const QString name = QString::fromUtf8(WithoutTrailingBlanks(entry->name)).toLower();
  // Built once; runs of anything but lower-case letters and digits split the name, and empty
  // pieces from leading or trailing marks are dropped, so "Battery Temp." becomes "battery-temp".
  static const QRegularExpression kNotWord(QStringLiteral("[^a-z0-9]+"));
  return name.split(kNotWord, Qt::SkipEmptyParts).join(u'-');
}

}  // namespace brx1::ui
