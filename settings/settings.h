// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The settings of the window and of brx1-decode's sharing, read once at start-up from a conf.ini.
// The file's lines, keys and values, and the places it is looked for, are the users' to read in
// the man page brx1-decoder(1) (SETTINGS, FILES); this reader is what the page describes. A file
// that cannot be read, or is larger than kMaxSettingsFileBytes, leaves the defaults: it cannot be
// a settings file and would only hold up the start.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

#include "core/error.h"

namespace brx1 {

// The sharing keys as the file wrote them (trimmed), none for a key it does not give.
struct SharingKeys {
  bool share = false;  // SHARE = yes, in any case
  std::optional<QByteArray> sidsUrl;
  std::optional<QByteArray> noradId;
  std::optional<QByteArray> callsign;
  std::optional<QByteArray> latitude;
  std::optional<QByteArray> longitude;
};

struct Settings {
  QString imagePath;  // prefix of every screenshot file name
  // False when IMAGE_PATH holds bytes that no file name of this system can be decoded from (Qt
  // reads names as UTF-8): a screenshot then fails with a message instead of going elsewhere.
  bool imagePathDecodable = true;
  bool screenshotButtonVisible = true;  // whether the button "S" (Command1) is offered
  bool passScan = false;                // SCAN = pass: find every beacon on a line
  SharingKeys sharing;
};

// The server every station shares with unless SIDS_URL names another.
inline constexpr const char* kDefaultSidsUrl = "https://db.satnogs.org/api/telemetry/";

// The receiving station and the server, checked: every value fits its request field.
struct SharingStation {
  QUrl serverUrl;        // http or https, with a host
  int noradId = 0;       // the satellite's catalogue number (a temporary one before it has its own)
  QString callsign;      // the station's callsign, sent as "source"
  double latitude = 0;   // degrees, north positive, -90 to 90
  double longitude = 0;  // degrees, east positive, -180 to 180
};

struct SharingSettings {
  bool requested = false;                 // SHARE = yes
  std::optional<SharingStation> station;  // none when a key is missing or malformed
  // Why there is no station: one message naming every key at fault, for the user to fix. Empty
  // when the station is complete.
  QString problem;
  QStringList problems;  // the same, one text a key ("CALLSIGN is not set")
};

// The centre of a Maidenhead locator of 4, 6 or 8 characters ("JO22", "JO22ni", "JO22ni45"), in
// any case, as latitude and longitude in degrees; none for any other text.
struct LatLong {
  double latitude = 0;
  double longitude = 0;
};
std::optional<LatLong> MaidenheadCentre(QStringView locator);

// Sets `keys` (upper-case names and their values) in the settings file at `path`, keeping every
// other line and comment as it is: the last line of each key is rewritten in place, a key the file
// lacks is added at its end. The file and its folder are made when missing, the file readable by
// its owner only (it holds the station's callsign and place). The file is replaced whole or not at
// all.
Result<> WriteSettingsKeys(const QString& path,
                           const std::vector<std::pair<QByteArray, QByteArray>>& keys);

// Checks the sharing keys. NORAD_ID, CALLSIGN, LATITUDE and LONGITUDE are required; SIDS_URL
// defaults to kDefaultSidsUrl. The result does not depend on SHARE, so that a program may turn
// sharing on by other means and still report what is missing.
SharingSettings CheckSharing(const SharingKeys& keys);

inline constexpr qint64 kMaxSettingsFileBytes = 1024 * 1024;

// Where the program looks for conf.ini and puts screenshots by default.
struct SettingsPlaces {
  QString programFolder;  // the running program's folder
  // The program runs from an install (under /usr or /opt), not from the build in place: its folder
  // holds no settings and takes no screenshots, whoever runs it, root included.
  bool installed = false;
  // The folders of conf.ini after the program's own, first found first: the user's
  // (~/.config/brx1-decoder), then the system's (/etc/xdg/brx1-decoder).
  QStringList configFolders;
  QString picturesFolder;  // the user's pictures folder
};

// Whether a program in `programFolder` (an absolute path) runs from an install.
bool IsInstalledProgramFolder(const QString& programFolder);

// The places of the running program and user. Needs a QCoreApplication.
SettingsPlaces SystemSettingsPlaces();

// The defaults: screenshots go into the program's folder when it runs in place, into the user's
// pictures folder when it is installed; the button is shown.
Settings DefaultSettings(const SettingsPlaces& places);

// `settings` with the lines of the file at `configPath` applied. Never fails: whatever cannot be
// read leaves the values given.
Settings ReadSettingsFile(const QString& configPath, Settings settings);

// `settings` with the lines of `contents`, a whole settings file, applied as above. The file
// reader's checks (regular file, size) are not repeated here.
Settings ApplySettingsText(QByteArrayView contents, Settings settings);

// The conf.ini the program reads: beside the program when it runs in place and there is one there,
// else the first in `configFolders` that exists; the user's when there is none at all.
QString ConfigPath(const SettingsPlaces& places);

// The defaults with ConfigPath() applied. Creates the pictures folder when the defaults chose it
// and it is missing.
Settings LoadSettings(const SettingsPlaces& places);

}  // namespace brx1
