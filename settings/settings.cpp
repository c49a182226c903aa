// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "settings/settings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <utility>

using namespace Qt::Literals::StringLiterals;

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
  } else if (key == "SCAN") {
    settings.passScan = value.toByteArray().toUpper() == "PASS";
  } else if (key == "SHARE") {
    settings.sharing.share = value.toByteArray().toUpper() == "YES";
  } else {
    // The other sharing keys are kept as written; CheckSharing() judges them together.
    const struct {
      const char* name;
      std::optional<QByteArray> SharingKeys::*field;
    } kSharingTexts[] = {
        {"SIDS_URL", &SharingKeys::sidsUrl},    {"NORAD_ID", &SharingKeys::noradId},
        {"CALLSIGN", &SharingKeys::callsign},   {"LATITUDE", &SharingKeys::latitude},
        {"LONGITUDE", &SharingKeys::longitude},
    };
    for (const auto& text : kSharingTexts)
      if (key == text.name) settings.sharing.*text.field = value.toByteArray();
  }
}

// The value as the user wrote it, for a message: decoded, and cut when long.
QString Quoted(const QByteArray& value) {
  constexpr qsizetype kShown = 40;
  QString text = QString::fromUtf8(value);
  if (text.size() > kShown) text = text.first(kShown) + u'\u2026';
  return u'"' + text + u'"';
}

// Text that is valid UTF-8 without control characters, as a form field can carry it.
std::optional<QString> PrintableText(const QByteArray& value) {
  const QString text = QString::fromUtf8(value);
  if (text.toUtf8() != value) return std::nullopt;
  for (QChar c : text)
    if (c.category() == QChar::Other_Control) return std::nullopt;
  return text;
}

// A whole number from 1 to 999999999, digits only: catalogue numbers have outgrown five digits.
std::optional<int> CatalogueNumber(const QByteArray& value) {
  if (value.isEmpty() || value.size() > 9) return std::nullopt;
  int number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number == 0) return std::nullopt;
  return number;
}

// Signed decimal degrees within +-limit: an optional sign, then digits with at most one point.
std::optional<double> Degrees(QByteArrayView text, double limit) {
  const bool negative = text.startsWith('-');
  if (negative || text.startsWith('+')) text = text.sliced(1);
  const auto digits =
      std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  const qsizetype points = text.count('.');
  if (digits == 0 || points > 1 || digits + points != text.size()) return std::nullopt;
  double degrees = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), degrees);
  if (error != std::errc() || end != text.data() + text.size() || degrees > limit)
    return std::nullopt;
  return negative ? -degrees : degrees;
}

}  // namespace

bool IsInstalledProgramFolder(const QString& programFolder) {
  const QString folder = QDir::cleanPath(programFolder);
  for (const QString& root : {u"/usr"_s, u"/opt"_s})
    if (folder == root || folder.startsWith(root + u'/')) return true;
  return false;
}

SettingsPlaces SystemSettingsPlaces() {
  SettingsPlaces places;
  places.programFolder = QCoreApplication::applicationDirPath();
  places.installed = IsInstalledProgramFolder(places.programFolder);
  // The user's folder, then the system's ($XDG_CONFIG_HOME, then $XDG_CONFIG_DIRS), by the
  // window's name, so that brx1-decode reads the same file.
  for (const QString& folder :
       QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
    places.configFolders << folder + u"/brx1-decoder"_s;
  places.picturesFolder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return places;
}

Settings DefaultSettings(const SettingsPlaces& places) {
  Settings settings;
  settings.imagePath = (places.installed ? places.picturesFolder : places.programFolder) + u'/';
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
  QStringList folders = places.configFolders;
  if (!places.installed) folders.prepend(places.programFolder);
  for (const QString& folder : folders) {
    const QString path = folder + u"/conf.ini"_s;
    if (QFileInfo::exists(path)) return path;
  }
  return places.configFolders.isEmpty() ? QString() : places.configFolders.front() + u"/conf.ini"_s;
}

Settings LoadSettings(const SettingsPlaces& places) {
  const Settings defaults = DefaultSettings(places);
  if (places.installed) QDir().mkpath(places.picturesFolder);
  return ReadSettingsFile(ConfigPath(places), defaults);
}

SharingSettings CheckSharing(const SharingKeys& keys) {
  SharingSettings result;
  result.requested = keys.share;
  SharingStation station;
  QStringList problems;
  // Required keys first: a key that is not there, or empty, is named as such.
  auto given = [&](const std::optional<QByteArray>& value, const char* key) {
    if (value && !value->isEmpty()) return true;
    problems << QStringLiteral("%1 is not set").arg(QLatin1StringView(key));
    return false;
  };

  const QByteArray url = keys.sidsUrl.value_or(QByteArray(kDefaultSidsUrl));
  if (url.isEmpty()) {
    problems << QStringLiteral("SIDS_URL is empty");
  } else {
    station.serverUrl = QUrl(QString::fromUtf8(url), QUrl::StrictMode);
    const QString scheme = station.serverUrl.scheme();
    if (!station.serverUrl.isValid() || (scheme != u"http" && scheme != u"https") ||
        station.serverUrl.host().isEmpty())
      problems
          << QStringLiteral("SIDS_URL %1 is not an http:// or https:// address").arg(Quoted(url));
    else if (!station.serverUrl.userInfo().isEmpty())
      // No credentials are ever sent.
      problems << QStringLiteral("SIDS_URL must not hold a user name or password");
  }

  if (given(keys.noradId, "NORAD_ID")) {
    if (const auto number = CatalogueNumber(*keys.noradId))
      station.noradId = *number;
    else
      problems << QStringLiteral("NORAD_ID %1 is not a catalogue number (a whole number from 1)")
                      .arg(Quoted(*keys.noradId));
  }
  if (given(keys.callsign, "CALLSIGN")) {
    if (const auto text = PrintableText(*keys.callsign))
      station.callsign = *text;
    else
      problems << QStringLiteral("CALLSIGN %1 holds control characters or bytes that are not UTF-8")
                      .arg(Quoted(*keys.callsign));
  }
  const struct {
    const char* key;
    const std::optional<QByteArray>& value;
    double limit;
    double& degrees;
    const char* positive;
  } coordinates[] = {
      {"LATITUDE", keys.latitude, 90, station.latitude, "north"},
      {"LONGITUDE", keys.longitude, 180, station.longitude, "east"},
  };
  for (const auto& c : coordinates) {
    if (!given(c.value, c.key)) continue;
    if (const auto degrees = Degrees(*c.value, c.limit))
      c.degrees = *degrees;
    else
      problems << QStringLiteral("%1 %2 is not a number of degrees from -%3 to %3 (%4 positive)")
                      .arg(QLatin1StringView(c.key), Quoted(*c.value))
                      .arg(c.limit)
                      .arg(QLatin1StringView(c.positive));
  }

  result.problems = problems;
  if (problems.isEmpty())
    result.station = station;
  else
    result.problem = QStringLiteral("Sharing is off: %1 in conf.ini.").arg(problems.join(u"; "));
  return result;
}

std::optional<LatLong> MaidenheadCentre(QStringView locator) {
  const QString text = locator.trimmed().toString().toUpper();
  if (text.size() != 4 && text.size() != 6 && text.size() != 8) return std::nullopt;
  // Pairs of field (A-R, 20 by 10 degrees), square (0-9), subsquare (A-X) and extended square
  // (0-9), each dividing the one before.
  double longitude = -180, latitude = -90;
  double width = 360, height = 180;
  for (qsizetype pair = 0; pair < text.size(); pair += 2) {
    const bool letters = pair % 4 == 0;
    const int count = pair == 0 ? 18 : letters ? 24 : 10;
    const QChar first = text[pair], second = text[pair + 1];
    const int x = letters ? first.unicode() - u'A' : first.unicode() - u'0';
    const int y = letters ? second.unicode() - u'A' : second.unicode() - u'0';
    if (x < 0 || x >= count || y < 0 || y >= count) return std::nullopt;
    width /= count;
    height /= count;
    longitude += x * width;
    latitude += y * height;
  }
  return LatLong{latitude + height / 2, longitude + width / 2};
}

Result<> WriteSettingsKeys(const QString& path,
                           const std::vector<std::pair<QByteArray, QByteArray>>& keys) {
  const auto failure = [&path](Error::Kind kind, const QString& message,
                               const QString& reason = {}) {
    return Error{kind, path.toStdString(), {}, reason.toStdString(), message.toStdString()};
  };
  QByteArray contents;
  if (QFileInfo::exists(path)) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
      return failure(Error::Kind::Unreadable,
                     QStringLiteral("cannot read %1: %2").arg(path, file.errorString()),
                     file.errorString());
    contents = file.read(kMaxSettingsFileBytes + 1);
    if (contents.size() > kMaxSettingsFileBytes)
      return failure(Error::Kind::Invalid,
                     QStringLiteral("%1 is too large for a settings file").arg(path));
  }
  // The lines with their ends, so that the file keeps its own (CR LF or LF).
  std::vector<QByteArray> lines;
  for (qsizetype start = 0; start < contents.size();) {
    qsizetype end = contents.indexOf('\n', start);
    end = end < 0 ? contents.size() : end + 1;
    lines.push_back(contents.mid(start, end - start));
    start = end;
  }
  const QByteArray lineEnd = contents.contains("\r\n") ? "\r\n" : "\n";
  for (const auto& [key, value] : keys) {
    const QByteArray line = key + " = " + value;
    auto last = lines.rend();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      QByteArray text = *it;
      while (text.endsWith('\n') || text.endsWith('\r')) text.chop(1);
      if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
      const qsizetype equals = text.indexOf('=');
      if (text.isEmpty() || text.front() == '#' || equals < 0) continue;
      if (Trimmed(QByteArrayView(text).first(equals)).toByteArray().toUpper() == key) {
        last = it;
        break;
      }
    }
    if (last != lines.rend()) {
      const bool bom = last->startsWith("\xEF\xBB\xBF");
      *last = (bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + line + lineEnd;
      continue;
    }
    if (!lines.empty() && !lines.back().endsWith('\n')) lines.back() += lineEnd;
    lines.push_back(line + lineEnd);
  }
  QByteArray text;
  for (const QByteArray& line : lines) text += line;

  const bool existed = QFileInfo::exists(path);
  if (!QDir().mkpath(QFileInfo(path).absolutePath()))
    return failure(Error::Kind::Unwritable,
                   QStringLiteral("cannot create the folder of %1").arg(path));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
    return failure(Error::Kind::Unwritable,
                   QStringLiteral("cannot write %1: %2").arg(path, file.errorString()),
                   file.errorString());
  if (!existed) QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return {};
}

}  // namespace brx1
