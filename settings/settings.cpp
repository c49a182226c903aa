#include "settings/settings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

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
  // One byte more than allowed tells a file that is too big, whatever size it claims to have.
  const QByteArray contents = file.read(kMaxSettingsFileBytes + 1);
  if (contents.size() > kMaxSettingsFileBytes) return settings;
  return ApplySettingsText(contents, std::move(settings));
}

Settings ApplySettingsText(QByteArrayView contents, Settings settings) {
  QByteArrayView rest(contents);
  // Editors on some systems start a UTF-8 file with a byte-order mark; it belongs to no key.
  if (rest.startsWith("\xEF\xBB\xBF")) rest = rest.sliced(3);
  while (!rest.isEmpty()) {
    qsizetype end = rest.indexOf('\n');
    if (end < 0) end = rest.size();  // the last line needs no line end
    QByteArrayView line = rest.first(end);
    rest = rest.sliced(std::min(end + 1, rest.size()));
    if (line.endsWith('\r')) line.chop(1);
    ApplyLine(line, settings);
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
