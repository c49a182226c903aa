#include "settings/settings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace brx1 {
namespace {

void ApplyLine(QByteArrayView line, Settings& settings) {
  if (line.isEmpty() || line.front() == '#') return;
  const QString text = QString::fromUtf8(line);
  const qsizetype equals = text.indexOf(u'=');
  if (equals < 0) return;
  const QString key = text.left(equals).trimmed().toUpper();
  const QString value = text.mid(equals + 1).trimmed();
  if (key == u"IMAGE_PATH") {
    settings.imagePath = value;
  } else if (key == u"SCREENSHOT") {
    settings.screenshotButtonVisible = value.toUpper() == u"YES";
  }
}

}  // namespace

Settings DefaultSettings(const QString& programFolder) {
  Settings settings;
  settings.imagePath = programFolder + u'/';
  return settings;
}

Settings ReadSettingsFile(const QString& configPath, Settings settings) {
  // Only a regular file: a folder, a FIFO or a device could not be read, or never end.
  if (!QFileInfo(configPath).isFile()) return settings;
  QFile file(configPath);
  if (!file.open(QIODevice::ReadOnly)) return settings;

  // Room for the longest line, its line end and the terminating zero readLine() adds.
  QByteArray line(kMaxSettingsLineBytes + 2, Qt::Uninitialized);
  bool overlong = false;  // the current line is being skipped to its end
  while (true) {
    const qint64 length = file.readLine(line.data(), line.size());
    if (length <= 0) break;  // end of file, or a read error: what was read so far counts
    QByteArrayView piece(line.constData(), length);
    const bool complete = piece.endsWith('\n');
    if (!complete && !file.atEnd()) {
      // The line goes on beyond the bound: drop it with all its further pieces.
      overlong = true;
      continue;
    }
    if (overlong) {
      overlong = false;
      continue;
    }
    if (complete) piece.chop(1);
    if (piece.endsWith('\r')) piece.chop(1);
    ApplyLine(piece, settings);
  }
  return settings;
}

QString ConfigPath() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/conf.ini");
}

Settings LoadSettings() {
  return ReadSettingsFile(ConfigPath(), DefaultSettings(QCoreApplication::applicationDirPath()));
}

}  // namespace brx1
