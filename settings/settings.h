// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The settings of the main window, read once at start-up from "conf.ini" in the program's folder,
// or, when there is none there, from ~/.config/brx1-decoder/conf.ini (an installed program's folder
// is no place for a user's settings).
//
// The file is plain text, read line by line:
//   - lines end at CR LF, LF or CR;
//   - a line that is empty or whose very first character is "#" is ignored (a "#" after blanks is
//     not a comment);
//   - the first "=" splits a line into key and value, both trimmed of blanks, tabs and carriage
//     returns; a line without "=" is ignored;
//   - keys are compared upper-cased; of a key given more than once the last line wins;
//   - IMAGE_PATH: the prefix of screenshot file names, used exactly as written (its case kept,
//     no separator added, so a folder must end in "/"), decoded as the system decodes file names;
//   - SCREENSHOT: "YES" in any case shows the screenshot button, any other value hides it;
//   - SCAN: "PASS" in any case starts the window in the pass scan (every beacon on a line); any
//     other value, or none, gives the line scan;
//   - SHARE, SIDS_URL, NORAD_ID, CALLSIGN, LATITUDE, LONGITUDE: sharing received frames with a
//     telemetry server; kept as written and checked as a whole by CheckSharing().
// A UTF-8 byte-order mark at the start of the file is skipped. Other keys, and lines that are no
// settings (binary bytes among them), are ignored. A file that is missing, not a regular file,
// unreadable or empty leaves the defaults, and so does a file larger than kMaxSettingsFileBytes,
// which cannot be a settings file and would only hold up the start.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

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
// its owner only (it holds the station's callsign and place). Returns an error message, empty on
// success; the file is replaced whole or not at all.
QString WriteSettingsKeys(const QString& path,
                          const std::vector<std::pair<QByteArray, QByteArray>>& keys);

// Checks the sharing keys. NORAD_ID, CALLSIGN, LATITUDE and LONGITUDE are required; SIDS_URL
// defaults to kDefaultSidsUrl. The result does not depend on SHARE, so that a program may turn
// sharing on by other means and still report what is missing.
SharingSettings CheckSharing(const SharingKeys& keys);

inline constexpr qint64 kMaxSettingsFileBytes = 1024 * 1024;

// Where the program looks for conf.ini and puts screenshots by default.
struct SettingsPlaces {
  QString programFolder;              // the running program's folder
  bool programFolderWritable = true;  // false for an installed program (/usr/bin)
  QString userConfigFolder;           // ~/.config/brx1-decoder
  QString picturesFolder;             // the user's pictures folder
};

// The places of the running program and user. Needs a QCoreApplication.
SettingsPlaces SystemSettingsPlaces();

// The defaults: screenshots go into the program's folder, or into the user's pictures folder when
// the program's folder cannot be written; the button is shown.
Settings DefaultSettings(const SettingsPlaces& places);

// `settings` with the lines of the file at `configPath` applied. Never fails: whatever cannot be
// read leaves the values given.
Settings ReadSettingsFile(const QString& configPath, Settings settings);

// `settings` with the lines of `contents`, a whole settings file, applied as above. The file
// reader's checks (regular file, size) are not repeated here.
Settings ApplySettingsText(QByteArrayView contents, Settings settings);

// The conf.ini the program reads: the one in its own folder when there is one there, otherwise
// the one in the user's configuration folder (which may not exist either).
QString ConfigPath(const SettingsPlaces& places);

// The defaults with ConfigPath() applied. Creates the pictures folder when the defaults chose it
// and it is missing.
Settings LoadSettings(const SettingsPlaces& places);

}  // namespace brx1
