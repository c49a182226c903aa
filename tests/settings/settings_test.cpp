// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "settings/settings.h"

namespace brx1 {
namespace {

// A build run in place: screenshots go beside the program.
const QString kProgramFolder = QStringLiteral("/home/ham/brx1/build/bin");
// The defaults that read() builds from kProgramFolder for a build run in place are expected to
// give this path, so it must change together with kProgramFolder and keep the trailing slash.
const QString kDefaultImagePath = QStringLiteral("/home/ham/brx1/build/bin/");

// Each test gets its own temporary folder: path() names conf.ini inside it, write() replaces that
// file whole, and read() parses it over the defaults of a build run in place.
class SettingsFile : public ::testing::Test {
 protected:
  QString path() const { return folder_.filePath(QStringLiteral("conf.ini")); }

  // Truncate makes every call replace the whole file, so a loop over cases sees only the current
  // case's text; an ASSERT that fails here returns from this helper only, not from the test.
  void write(const QByteArray& contents) {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(contents), contents.size());
  }

  // The defaults are for a program that is not installed, with no user or system folders and no
  // pictures folder, which is why a text that sets nothing is expected to give kDefaultImagePath.
  Settings read() const {
    return ReadSettingsFile(path(), DefaultSettings({kProgramFolder, false, {}, {}}));
  }

  QTemporaryDir folder_;
};

// One conf.ini text, with the image path and the button visibility expected after reading it.
struct ContentsCase {
  const char* name;
  QByteArray contents;
  QString imagePath;
  bool buttonVisible;
};

// 37 is odd, so (i * 37) % 256 passes through all 256 byte values once every 256 steps; 4096 bytes
// hold each value 16 times, NUL, CR, LF and '=' among them.
QByteArray EveryByteValue() {
  QByteArray bytes;
  for (int i = 0; i < 4096; ++i) bytes.append(static_cast<char>((i * 37) % 256));
  return bytes;
}

TEST_F(SettingsFile, ContentsGiveImagePathAndButtonVisibility) {
  const QString d = kDefaultImagePath;
  // d marks a case whose text must not change the image path. SCREENSHOT shows the button only for
  // yes in any case: an empty value or "yes please" hides it. In "last line wins" the final
  // SCREENSHOT=off overrides YES, so the button is hidden.
  const ContentsCase cases[] = {
      {"empty file", "", d, true},
      {"screenshot no", "screenshot = no\n", d, false},
      {"screenshot yes", "SCREENSHOT=yes\n", d, true},
      {"screenshot any case", "Screenshot=yEs\n", d, true},
      {"screenshot empty value", "SCREENSHOT=\n", d, false},
      {"screenshot other value", "SCREENSHOT = yes please\n", d, false},
      {"last line wins", "SCREENSHOT=no\nSCREENSHOT=YES\nSCREENSHOT=off\n", d, false},
      {"image path keeps its case", "image_path = /data/Pics/\n", "/data/Pics/", true},
      {"image path empty", "IMAGE_PATH=\n", "", true},
      {"only the first = splits", "IMAGE_PATH = C:\\A=B\\\n", "C:\\A=B\\", true},
      {"repeated image path", "IMAGE_PATH=/a/\nIMAGE_PATH=/b/\n", "/b/", true},
      {"comment", "# IMAGE_PATH = /x/\n#SCREENSHOT=no\n", d, true},
      {"blanks before # are no comment", "  # IMAGE_PATH = x\n", d, true},
      {"no =", "IMAGE_PATH\nSCREENSHOT no\n", d, true},
      {"unknown keys", "IMAGE_PATH2=/x/\nPATH=/y/\nSCREEN SHOT=no\n", d, true},
      {"tabs and CRLF", "\tImage_Path\t=\t/t/ \r\nSCREENSHOT = No\r\n\r\n", "/t/", false},
      // A lone CR ends a line, as it does in the decoder's input.
      {"lone CR", "IMAGE_PATH=/x/\rSCREENSHOT=no", "/x/", false},
      {"CR CR LF", "IMAGE_PATH=/x/\r\r\nSCREENSHOT=no\r", "/x/", false},
      // Only blanks, tabs and CR are trimmed: other white space belongs to the path.
      {"form feed kept", "IMAGE_PATH= \f/x/\v \n", "\f/x/\v", true},
      {"UTF-8 path", "IMAGE_PATH=/home/j\xC3\xBCrgen/Bilder/\n", "/home/j\u00fcrgen/Bilder/", true},
      {"no final line end", "SCREENSHOT=no\nIMAGE_PATH=/last/", "/last/", false},
      {"blank lines between", "\n\nIMAGE_PATH=/x/\n\n\n", "/x/", true},
      {"byte-order mark", "\xEF\xBB\xBFSCREENSHOT=no\n", d, false},
      {"binary bytes", EveryByteValue(), d, true},
      {"pass scan", "scan = Pass\n", d, true},
      {"binary lines around a setting",
       QByteArray("\x00\xff\xfe=\x01\n", 6) + "SCREENSHOT=no\n" + QByteArray("\x00\x80\n", 3), d,
       false},
  };
  // All cases share one file in turn; SCOPED_TRACE adds the case's name to any failure inside the
  // loop.
  for (const ContentsCase& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.contents);
    const Settings settings = read();
    EXPECT_EQ(settings.imagePath.toStdString(), c.imagePath.toStdString());
    EXPECT_EQ(settings.screenshotButtonVisible, c.buttonVisible);
    // Only the "pass scan" case sets passScan, and every other case expects it false, so a new
    // case that sets SCAN must also change this check.
    EXPECT_EQ(settings.passScan, std::string_view(c.name) == "pass scan");
  }
}

// conf.ini beside the program counts only for a build run in place; then the user's file, then
// the system's, the first found whole. Screenshots of an installed program go into the pictures
// folder, whoever runs it: root can write /usr/bin, and must not.
TEST(SettingsPlaces, ProgramFolderOnlyInPlaceThenTheUsersThenTheSystems) {
  // Every place lives under one temporary root. The pictures folder is not created here, so the
  // check after the loop shows that loading made it.
  QTemporaryDir root;
  const QString program = root.filePath("program"), user = root.filePath("user");
  const QString system = root.filePath("system"), pictures = root.filePath("home/Pictures");
  for (const QString& folder : {program, user, system}) QDir().mkpath(folder);
  // A nullptr text removes the file, so a file written by an earlier case cannot leak into a later
  // one; an ASSERT that fails here leaves only the lambda.
  auto write = [](const QString& file, const char* text) {
    QFile::remove(file);
    if (text == nullptr) return;
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  };
  // Each case gives the conf.ini text in the program, user and system folders (nullptr for no
  // file) and the image path and button state expected from them.
  const struct {
    const char* name;
    bool installed;
    const char* besideProgram;  // nullptr: no conf.ini there
    const char* inUser;
    const char* inSystem;
    QString imagePath;
    bool button;
  } cases[] = {
      {"in place, no files", false, nullptr, nullptr, nullptr, program + "/", true},
      {"installed, no files", true, nullptr, nullptr, nullptr, pictures + "/", true},
      {"in place: the program's file first", false, "IMAGE_PATH=/p/\n", "IMAGE_PATH=/u/\n", nullptr,
       "/p/", true},
      {"in place: the program's file even when empty", false, "", "SCREENSHOT=no\n", nullptr,
       program + "/", true},
      {"installed: the program's file is not read", true, "IMAGE_PATH=/p/\n", nullptr, nullptr,
       pictures + "/", true},
      {"installed: the user's file", true, "IMAGE_PATH=/p/\n", "IMAGE_PATH=/u/\n",
       "SCREENSHOT=no\n", "/u/", true},
      {"installed: the system's file", true, nullptr, nullptr, "SCREENSHOT=no\n", pictures + "/",
       false},
  };
  // In "even when empty", the empty program file is the first one found and counts whole, so the
  // user's SCREENSHOT=no is never read. In "installed: the user's file", the user's file wins and
  // the system's SCREENSHOT=no is ignored.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(program + "/conf.ini", c.besideProgram);
    write(user + "/conf.ini", c.inUser);
    write(system + "/conf.ini", c.inSystem);
    // The second argument says whether the program is installed; the folders are searched in the
    // order given, the user's before the system's, and pictures is the default for an installed
    // program.
    const Settings settings = LoadSettings({program, c.installed, {user, system}, pictures});
    EXPECT_EQ(settings.imagePath.toStdString(), c.imagePath.toStdString());
    EXPECT_EQ(settings.screenshotButtonVisible, c.button);
  }
  // This is checked only after the loop, once an installed case with no files has chosen the
  // pictures folder as its default.
  EXPECT_TRUE(QFileInfo(pictures).isDir());  // made when the defaults chose it
  // With no file anywhere, the path named is the user's, where one would be written.
  for (const QString& folder : {program, user, system}) QFile::remove(folder + "/conf.ini");
  // ConfigPath is asked for a build run in place, yet it names the user's file, not the file
  // beside the program, once no file exists anywhere.
  EXPECT_EQ(ConfigPath({program, false, {user, system}, pictures}), user + "/conf.ini");
}

// The cases show that a trailing slash still counts as installed, that /usrx and /tmp/opt do not
// count, and that /usr/../home/me/bin is not taken to lie under /usr.
TEST(SettingsPlaces, InstalledUnderUsrOrOpt) {
  const struct {
    const char* folder;
    bool installed;
  } cases[] = {
      {"/usr/bin", true},
      {"/usr/local/bin", true},
      {"/opt/brx1/bin", true},
      {"/usr/bin/", true},
      {"/usr/../home/me/bin", false},
      {"/usrx/bin", false},
      {"/home/me/brx1/build/bin", false},
      {"/tmp/opt/bin", false},
  };
  // The folder is streamed after a failure to name the case, as SCOPED_TRACE does elsewhere.
  for (const auto& c : cases)
    EXPECT_EQ(IsInstalledProgramFolder(QString::fromUtf8(c.folder)), c.installed) << c.folder;
}

// Qt names files in UTF-8 here: a path of other bytes cannot be opened as written, and says so
// rather than becoming a path with replacement characters that nobody wrote.
TEST_F(SettingsFile, PathBytesThatNoFileNameHoldsAreReported) {
  // \xFF\xFE is not valid UTF-8, so no file name can hold the path as written.
  write("IMAGE_PATH=/srv/\xFF\xFEshots/\n");
  EXPECT_FALSE(read().imagePathDecodable);
  // A valid two-byte UTF-8 sequence decodes, so the flag is set again.
  write("IMAGE_PATH=/srv/\xC3\xA9shots/\n");
  EXPECT_TRUE(read().imagePathDecodable);
  // With no IMAGE_PATH line, the default path is used, and that path always counts as decodable.
  write("SCREENSHOT=no\n");
  EXPECT_TRUE(read().imagePathDecodable);
}

TEST_F(SettingsFile, WhatCannotBeReadLeavesTheDefaults) {
  // No file exists yet, so the defaults are read.
  const Settings missing = read();
  EXPECT_EQ(missing.imagePath.toStdString(), kDefaultImagePath.toStdString());
  EXPECT_TRUE(missing.screenshotButtonVisible);

  // A folder named conf.ini takes the file's place: opening it as a file fails, and the defaults
  // stay.
  ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("conf.ini")));
  EXPECT_EQ(read().imagePath.toStdString(), kDefaultImagePath.toStdString());
  // The folder is removed so that mkfifo can take the same name.
  ASSERT_TRUE(QDir(folder_.path()).rmdir(QStringLiteral("conf.ini")));

  // A FIFO would block a reader until someone writes into it.
  ASSERT_EQ(mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
  // If the reader opened the FIFO and waited for data, this call would never return and the test
  // would hang.
  EXPECT_EQ(read().imagePath.toStdString(), kDefaultImagePath.toStdString());
}

TEST_F(SettingsFile, UnreadableFileLeavesTheDefaults) {
  write("SCREENSHOT=no\n");
  // The owner may only write, so an ordinary user's open for reading fails; a user such as root
  // can still read, and the test is then skipped.
  ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::WriteOwner));
  if (QFile file(path()); file.open(QIODevice::ReadOnly)) {
    GTEST_SKIP() << "permissions do not keep this user from reading";
  }
  // The file says SCREENSHOT=no, so a visible button shows that nothing from the file was applied.
  EXPECT_TRUE(read().screenshotButtonVisible);
}

TEST_F(SettingsFile, FileBeyondTheSizeLimitLeavesTheDefaults) {
  // Settings at the start and at the end: the largest file allowed is read to its last line.
  const QByteArray head = "IMAGE_PATH=/first/\n";
  // The leading newline ends the line of x filler, so SCREENSHOT starts its own line; the filler
  // line has no '=' and is ignored.
  const QByteArray tail = "\nSCREENSHOT=no";
  // head + filler + tail comes to exactly kMaxSettingsFileBytes.
  const QByteArray filler(kMaxSettingsFileBytes - head.size() - tail.size(), 'x');
  write(head + filler + tail);
  Settings settings = read();
  EXPECT_EQ(settings.imagePath.toStdString(), "/first/");
  EXPECT_FALSE(settings.screenshotButtonVisible);

  // One byte over the limit: the whole file is ignored rather than read up to the limit, so both
  // settings fall back to their defaults.
  write(head + filler + 'x' + tail);
  settings = read();
  EXPECT_EQ(settings.imagePath.toStdString(), kDefaultImagePath.toStdString());
  EXPECT_TRUE(settings.screenshotButtonVisible);

  // 100 MB (sparse on disk) with a setting at its end.
  {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // resize extends the file without writing data, so 100 MB costs little disk on file systems
    // that support sparse files.
    ASSERT_TRUE(file.resize(100 * 1000 * 1000));
    ASSERT_TRUE(file.seek(file.size()));
    ASSERT_GT(file.write("\nSCREENSHOT=no"), 0);
  }
  // The SCREENSHOT=no at the end of the oversized file is not applied, so the button stays
  // visible.
  EXPECT_TRUE(read().screenshotButtonVisible);
}

// The sharing keys: a complete station, or one message that names every key at fault.
TEST(SharingSettings, KeysMakeAStationOrNameWhatIsWrong) {
  // Appending a line after complete overrides that key, because the last line of a key wins.
  const QByteArray complete =
      "SHARE = yes\nNORAD_ID = 99401\nCALLSIGN = PA3XYZ/P\nLATITUDE = 52.3731\n"
      "LONGITUDE = -4.8922\n";
  // problem is a substring that must appear in the message, so a case may quote only the start of
  // a longer message.
  const struct {
    const char* name;
    QByteArray text;
    const char* problem;  // empty: the station is complete
  } cases[] = {
      {"complete", complete, ""},
      {"signs and integers", complete + "LATITUDE=+90\nLONGITUDE=-180\nNORAD_ID=000123\n", ""},
      {"any URL of http or https", complete + "SIDS_URL = http://127.0.0.1:8080/x\n", ""},
      {"nothing", "",
       "NORAD_ID is not set; CALLSIGN is not set; LATITUDE is not set; "
       "LONGITUDE is not set"},
      {"no NORAD_ID", "CALLSIGN=A\nLATITUDE=0\nLONGITUDE=0\n", "NORAD_ID is not set"},
      {"empty NORAD_ID", complete + "NORAD_ID =\n", "NORAD_ID is not set"},
      {"NORAD_ID zero", complete + "NORAD_ID=0\n", "NORAD_ID \"0\" is not a catalogue number"},
      {"NORAD_ID signed", complete + "NORAD_ID=-5\n", "NORAD_ID \"-5\" is not"},
      {"NORAD_ID too long", complete + "NORAD_ID=1234567890\n", "NORAD_ID \"1234567890\" is not"},
      {"NORAD_ID with text", complete + "NORAD_ID=99401a\n", "NORAD_ID \"99401a\" is not"},
      {"callsign with a control character", complete + "CALLSIGN=PA3\x01XYZ\n",
       "CALLSIGN \"PA3\x01XYZ\" holds control characters"},
      {"callsign not UTF-8", complete + "CALLSIGN=PA3\xFFXYZ\n", "CALLSIGN"},
      {"latitude beyond the pole", complete + "LATITUDE=90.01\n",
       "LATITUDE \"90.01\" is not a number of degrees from -90 to 90 (north positive)"},
      {"latitude with a letter", complete + "LATITUDE=52.37N\n", "LATITUDE \"52.37N\""},
      {"latitude in exponent form", complete + "LATITUDE=1e1\n", "LATITUDE \"1e1\""},
      {"latitude not a number", complete + "LATITUDE=nan\n", "LATITUDE \"nan\""},
      {"latitude two signs", complete + "LATITUDE=+-5\n", "LATITUDE \"+-5\""},
      {"latitude two points", complete + "LATITUDE=5.1.2\n", "LATITUDE \"5.1.2\""},
      {"longitude beyond", complete + "LONGITUDE=-180.5\n",
       "LONGITUDE \"-180.5\" is not a number of degrees from -180 to 180 (east positive)"},
      {"URL of another scheme", complete + "SIDS_URL=ftp://db.example/\n",
       "SIDS_URL \"ftp://db.example/\" is not an http:// or https:// address"},
      {"URL without a host", complete + "SIDS_URL=https://\n", "SIDS_URL \"https://\" is not"},
      {"URL empty", complete + "SIDS_URL=\n", "SIDS_URL is empty"},
      {"URL with credentials", complete + "SIDS_URL=https://me:pw@db.example/\n",
       "SIDS_URL must not hold a user name or password"},
      {"two keys at fault", complete + "NORAD_ID=x\nLONGITUDE=200\n",
       "NORAD_ID \"x\" is not a catalogue number (a whole number from 1); LONGITUDE \"200\""},
  };
  // The text is applied over empty settings, and CheckSharing then turns the sharing keys into
  // either a station or a problem message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SharingSettings sharing = CheckSharing(ApplySettingsText(c.text, {}).sharing);
    const std::string problem = c.problem;
    if (problem.empty()) {
      ASSERT_TRUE(sharing.station) << sharing.problem.toStdString();
      EXPECT_TRUE(sharing.problem.isEmpty());
    } else {
      EXPECT_FALSE(sharing.station);
      // Whatever keys are at fault, the message is framed by this prefix and by the suffix checked
      // next.
      EXPECT_TRUE(sharing.problem.startsWith("Sharing is off: "));
      EXPECT_TRUE(sharing.problem.endsWith(" in conf.ini."));
      EXPECT_NE(sharing.problem.toStdString().find(problem), std::string::npos)
          << sharing.problem.toStdString();
    }
  }

  // With no SIDS_URL line, the station's server is kDefaultSidsUrl.
  const SharingSettings sharing = CheckSharing(ApplySettingsText(complete, {}).sharing);
  ASSERT_TRUE(sharing.station);
  EXPECT_TRUE(sharing.requested);
  EXPECT_EQ(sharing.station->serverUrl, QUrl(kDefaultSidsUrl));
  EXPECT_EQ(sharing.station->noradId, 99401);
  EXPECT_EQ(sharing.station->callsign, "PA3XYZ/P");
  // The latitude and longitude are compared exactly, so the parse must give the same double as the
  // literal.
  EXPECT_EQ(sharing.station->latitude, 52.3731);
  EXPECT_EQ(sharing.station->longitude, -4.8922);
}

// SHARE follows the same rules as SCREENSHOT: only yes in any case turns it on, and the last line
// wins.
TEST(SharingSettings, ShareIsYesInAnyCase) {
  for (const auto& [text, on] : {std::pair<QByteArray, bool>{"share = YES", true},
                                 {"Share=yEs", true},
                                 {"SHARE=no", false},
                                 {"SHARE=yes please", false},
                                 {"SHARE=", false},
                                 {"SHARE=yes\nSHARE=off", false},
                                 {"", false}}) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(ApplySettingsText(text, {}).sharing.share, on);
    // requested simply reflects SHARE, whether or not the station is complete.
    EXPECT_EQ(CheckSharing(ApplySettingsText(text, {}).sharing).requested, on);
  }
}

}  // namespace
// The window's station dialog writes the user's conf.ini: its other lines, comments and line ends
// stay as they are.
TEST(StationKeys, WrittenInPlaceKeepingEverythingElse) {
  QTemporaryDir folder;
  // In the second case, callsign=OLD and CALLSIGN = OLDER both match the key; only the last of
  // them is rewritten, and the missing NORAD_ID is appended with the file's CRLF line end. A last
  // line without a line end gets one before the new keys are added.
  const struct {
    const char* name;
    QByteArray before;
    QByteArray after;
  } cases[] = {
      {"no file yet", {}, "CALLSIGN = PA3XYZ\nNORAD_ID = 99401\n"},
      {"comments and other keys kept, the last line of a key rewritten",
       "# my station\nIMAGE_PATH = /tmp/\ncallsign=OLD\r\nCALLSIGN = OLDER\r\n  # CALLSIGN = x\r\n",
       "# my station\nIMAGE_PATH = /tmp/\ncallsign=OLD\r\nCALLSIGN = PA3XYZ\r\n  # CALLSIGN = "
       "x\r\nNORAD_ID = 99401\r\n"},
      {"a last line without its end", "SCAN = pass",
       "SCAN = pass\nCALLSIGN = PA3XYZ\nNORAD_ID = 99401\n"},
      {"a byte-order mark on the key's line", "\xEF\xBB\xBFNORAD_ID = 1\n",
       "\xEF\xBB\xBFNORAD_ID = 99401\nCALLSIGN = PA3XYZ\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own subfolder named after it; for "no file yet" that folder does not
    // exist, so WriteSettingsKeys has to create it.
    const QString path = folder.filePath(QStringLiteral("%1/conf.ini").arg(c.name));
    // A null before means no file at all, which is different from an empty file.
    if (!c.before.isNull()) {
      QDir().mkpath(QFileInfo(path).path());
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.before);
    }
    EXPECT_TRUE(WriteSettingsKeys(path, {{"CALLSIGN", "PA3XYZ"}, {"NORAD_ID", "99401"}}).ok());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), c.after.toStdString());
    // Reading the written file back checks that the new CALLSIGN line is the one that counts.
    const Settings read = ReadSettingsFile(path, Settings{});
    EXPECT_EQ(read.sharing.callsign, QByteArray("PA3XYZ"));
    // A newly created file must not be readable by group or others; a file that already existed
    // keeps its permissions, so only that case is checked.
    if (c.before.isNull()) {
      EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    }
  }
}

// A file the keys cannot go into is left as it was, and the error names it for the user.
TEST(StationKeys, WhatCannotBeWrittenIsAnErrorThatNamesTheFile) {
  QTemporaryDir folder;
  const QString aFolder = folder.filePath(QStringLiteral("a folder"));
  const QString large = folder.filePath(QStringLiteral("large.ini"));
  // The parent of this path is a regular file, so its folder cannot be created.
  const QString underAFile = folder.filePath(QStringLiteral("large.ini/conf.ini"));
  ASSERT_TRUE(QDir().mkpath(aFolder));
  {
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over the limit, so a write is refused before anything changes.
    file.write(QByteArray(kMaxSettingsFileBytes + 1, '#'));
  }
  // message is only a prefix, because the system's own error text may follow it.
  const struct {
    QString path;
    Error::Kind kind;
    QString message;
  } cases[] = {
      {aFolder, Error::Kind::Unreadable, QStringLiteral("cannot read %1: ").arg(aFolder)},
      {large, Error::Kind::Invalid,
       QStringLiteral("%1 is too large for a settings file").arg(large)},
      {underAFile, Error::Kind::Unwritable,
       QStringLiteral("cannot create the folder of %1").arg(underAFile)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const Result<> written = WriteSettingsKeys(c.path, {{"CALLSIGN", "PA3XYZ"}});
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().kind, c.kind);
    EXPECT_EQ(written.error().path, c.path.toStdString());
    EXPECT_TRUE(QString::fromStdString(written.error().message).startsWith(c.message));
  }
  // The oversized file keeps its size, so the failed write left it as it was.
  EXPECT_EQ(QFileInfo(large).size(), kMaxSettingsFileBytes + 1);
}

// For JO22, J and O are field 9 and field 14, giving longitude 9*20-180 = 0 and latitude 14*10-90
// = 50. Square 2,2 adds 4 degrees of longitude and 2 of latitude, and the square's centre adds
// another 1 and 0.5, giving 52.5, 5.0. Lower case is accepted. A locator fails if its length is
// odd, if its letters lie past R or X, or if it is empty.
TEST(StationKeys, MaidenheadLocatorGivesTheCentreOfItsSquare) {
  const struct {
    const char* locator;
    std::optional<std::pair<double, double>> centre;  // latitude, longitude
  } cases[] = {
      {"JO22", std::pair(52.5, 5.0)},
      {"jo22ni", std::pair(52.354167, 5.125)},
      {"JO22NI45", std::pair(52.35625, 5.120833)},
      {"AA00", std::pair(-89.5, -179.0)},
      {"RR99xx", std::pair(89.979167, 179.958333)},
      {"JO2", std::nullopt},
      {"SA00", std::nullopt},
      {"JO22NZ", std::nullopt},
      {"JO22ni4", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locator);
    // For ni, subsquare n=13 and i=8 add 13*5/60 + 2.5/60 degrees of longitude (4 -> 5.125) and
    // 8*2.5/60 + 1.25/60 degrees of latitude (52 -> 52.354167).
    const std::optional<LatLong> centre = MaidenheadCentre(QString::fromLatin1(c.locator));
    ASSERT_EQ(centre.has_value(), c.centre.has_value());
    if (!centre) continue;
    // The tolerance of 1e-5 covers the six-decimal expected values.
    EXPECT_NEAR(centre->latitude, c.centre->first, 1e-5);
    EXPECT_NEAR(centre->longitude, c.centre->second, 1e-5);
  }
}

}  // namespace brx1
