#include "settings/settings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace brx1 {
namespace {

// Blanks, tabs and carriage returns around keys and values do not count.
QByteArrayView Trimmed(QByteArrayView text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.isEmpty() && blank(text.front())) text = text.sliced(1);
  while (!text.isEmpty() && blank(text.back())) text.chop(1);
  return text;
}

void ApplyLine(QByteArrayView line, Settings& settings) {
  if (line.isEmpty() || line.front() == '#') return;
  const qsizetype equals = line.indexOf('=');
  if (equals < 0) return;
  const QByteArray key = Trimmed(line.first(equals)).toByteArray().toUpper();
  const QByteArrayView value = Trimmed(line.sliced(equals + 1));
  if (key == "IMAGE_PATH") {
    // A path is decoded as the system's file names are; bytes that no file name can hold (not
    // UTF-8 here) are remembered, so that no screenshot goes to a path that was never written.
    settings.imagePath = QFile::decodeName(value.toByteArray());
    settings.imagePathDecodable = QFile::encodeName(settings.imagePath) == value;
  } else if (key == "SCREENSHOT") {
    settings.screenshotButtonVisible = value.toByteArray().toUpper() == "YES";
  }
}

}  // namespace

SettingsPlaces SystemSettingsPlaces() {
  SettingsPlaces places;
  places.programFolder = QCoreApplication::applicationDirPath();
  places.programFolderWritable = QFileInfo(places.programFolder).isWritable();
  // The window's folder by name, so that the command line reads the same file.
  places.userConfigFolder =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
      QStringLiteral("/brx1-decoder");
  places.picturesFolder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return places;
}

Settings DefaultSettings(const SettingsPlaces& places) {
  Settings settings;
  settings.imagePath =
      (places.programFolderWritable ? places.programFolder : places.picturesFolder) + u'/';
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
  // Lines end at CR LF, LF or CR, as in the decoder's input; the last line needs no line end.
  while (!rest.isEmpty()) {
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != '\n' && rest[end] != '\r') ++end;
    ApplyLine(rest.first(end), settings);
    if (end < rest.size() && rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n')
      ++end;
    rest = rest.sliced(std::min(end + 1, rest.size()));
  }
  return settings;
}

QString ConfigPath(const SettingsPlaces& places) {
  const QString besideProgram = places.programFolder + QStringLiteral("/conf.ini");
  return QFileInfo::exists(besideProgram) ? besideProgram
                                          : places.userConfigFolder + QStringLiteral("/conf.ini");
}

Settings LoadSettings(const SettingsPlaces& places) {
  const Settings defaults = DefaultSettings(places);
  if (!places.programFolderWritable) QDir().mkpath(places.picturesFolder);
  return ReadSettingsFile(ConfigPath(places), defaults);
}

}  // namespace brx1
