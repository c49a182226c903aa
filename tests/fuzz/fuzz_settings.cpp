// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// ApplySettingsText on arbitrary file contents against a plain restatement of the rules: a
// byte-order mark skipped, lines at CR LF, LF or CR, empty and "#" lines ignored, the first "="
// splitting key and value, both trimmed of blanks and tabs, keys upper-cased, the last line
// winning, and the path's bytes kept or reported as not decodable. The sharing keys are checked
// against plain statements of what each may hold.
#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <cstdint>
#include <optional>

#include "fuzz_check.h"
#include "settings/settings.h"

namespace {

struct Lines {
  std::optional<QByteArray> imagePath;  // the value's bytes
  std::optional<bool> screenshot;
  std::optional<bool> passScan;
  bool share = false;
  std::optional<QByteArray> sidsUrl, noradId, callsign, latitude, longitude;
};

bool IsCatalogueNumber(const QByteArray& text) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
  return digits.match(QString::fromLatin1(text)).hasMatch() && text.toLongLong() > 0;
}

bool IsDegrees(const QByteArray& text, double limit) {
  static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)$"));
  return decimal.match(QString::fromLatin1(text)).hasMatch() && std::abs(text.toDouble()) <= limit;
}

// Valid UTF-8 without C0 or C1 control characters.
bool IsPrintableText(const QByteArray& text) {
  const QString decoded = QString::fromUtf8(text);
  if (decoded.toUtf8() != text) return false;
  for (QChar c : decoded)
    if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)) return false;
  return true;
}

// The sharing keys against the plain statements above.
void CheckSharingKeys(const Lines& expected, const brx1::SharingKeys& keys) {
  FUZZ_CHECK(keys.share == expected.share);
  FUZZ_CHECK(keys.sidsUrl == expected.sidsUrl && keys.noradId == expected.noradId &&
             keys.callsign == expected.callsign && keys.latitude == expected.latitude &&
             keys.longitude == expected.longitude);
  const brx1::SharingSettings sharing = brx1::CheckSharing(keys);
  FUZZ_CHECK(sharing.requested == expected.share);
  FUZZ_CHECK(sharing.station.has_value() == sharing.problem.isEmpty());
  auto fine = [&](const std::optional<QByteArray>& value, const char* key, auto valid) {
    const bool ok = value && !value->isEmpty() && valid(*value);
    if (!ok) FUZZ_CHECK(sharing.problem.contains(QLatin1StringView(key)));
    return ok;
  };
  const bool noradFine = fine(expected.noradId, "NORAD_ID", IsCatalogueNumber);
  const bool callsignFine = fine(expected.callsign, "CALLSIGN", IsPrintableText);
  const bool latitudeFine =
      fine(expected.latitude, "LATITUDE", [](const QByteArray& t) { return IsDegrees(t, 90); });
  const bool longitudeFine =
      fine(expected.longitude, "LONGITUDE", [](const QByteArray& t) { return IsDegrees(t, 180); });
  if (!noradFine || !callsignFine || !latitudeFine || !longitudeFine) FUZZ_CHECK(!sharing.station);
  if (!sharing.station) return;
  // The station holds exactly the values written.
  const brx1::SharingStation& station = *sharing.station;
  FUZZ_CHECK(station.noradId == expected.noradId->toLongLong());
  FUZZ_CHECK(station.callsign.toUtf8() == *expected.callsign);
  FUZZ_CHECK(station.latitude == expected.latitude->toDouble());
  FUZZ_CHECK(station.longitude == expected.longitude->toDouble());
  const QUrl& url = station.serverUrl;
  FUZZ_CHECK(url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") &&
             !url.host().isEmpty() && url.userInfo().isEmpty());
  if (!expected.sidsUrl) FUZZ_CHECK(url == QUrl(QString::fromLatin1(brx1::kDefaultSidsUrl)));
}

Lines Reference(QByteArrayView contents) {
  Lines found;
  QByteArray text = contents.toByteArray();
  if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
  // Every CR LF, then every lone CR, becomes a LF: all three end a line.
  text.replace("\r\n", "\n").replace('\r', '\n');
  auto trimmed = [](QByteArray part) {
    while (!part.isEmpty() && (part.front() == ' ' || part.front() == '\t')) part.remove(0, 1);
    while (!part.isEmpty() && (part.back() == ' ' || part.back() == '\t')) part.chop(1);
    return part;
  };
  for (const QByteArray& line : text.split('\n')) {
    if (line.isEmpty() || line[0] == '#') continue;
    const qsizetype equals = line.indexOf('=');
    if (equals < 0) continue;
    const QByteArray key = trimmed(line.left(equals)).toUpper();
    const QByteArray value = trimmed(line.mid(equals + 1));
    if (key == "IMAGE_PATH") found.imagePath = value;
    if (key == "SCREENSHOT") found.screenshot = value.toUpper() == "YES";
    if (key == "SHARE") found.share = value.toUpper() == "YES";
    if (key == "SCAN") found.passScan = value.toUpper() == "PASS";
    if (key == "SIDS_URL") found.sidsUrl = value;
    if (key == "NORAD_ID") found.noradId = value;
    if (key == "CALLSIGN") found.callsign = value;
    if (key == "LATITUDE") found.latitude = value;
    if (key == "LONGITUDE") found.longitude = value;
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView contents(data, static_cast<qsizetype>(size));
  const Lines expected = Reference(contents);
  // Both starting values of the button, so that a key that is absent is seen to change nothing.
  for (bool visible : {true, false}) {
    brx1::Settings start;
    start.imagePath = QStringLiteral("/opt/brx1/");
    start.screenshotButtonVisible = visible;
    const brx1::Settings result = brx1::ApplySettingsText(contents, start);
    if (expected.imagePath) {
      // The path holds exactly the bytes written, or says that it cannot.
      FUZZ_CHECK((QFile::encodeName(result.imagePath) == *expected.imagePath) ==
                 result.imagePathDecodable);
      FUZZ_CHECK(result.imagePath == QFile::decodeName(*expected.imagePath));
    } else {
      FUZZ_CHECK(result.imagePath == start.imagePath && result.imagePathDecodable);
    }
    FUZZ_CHECK(result.screenshotButtonVisible == expected.screenshot.value_or(visible));
    FUZZ_CHECK(result.passScan == expected.passScan.value_or(false));
  }
  CheckSharingKeys(expected, brx1::ApplySettingsText(contents, {}).sharing);
  return 0;
}
