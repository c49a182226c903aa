// The settings of the main window, read once at start-up from "conf.ini" in the program's folder.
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
//   - SCREENSHOT: "YES" in any case shows the screenshot button, any other value hides it.
// A UTF-8 byte-order mark at the start of the file is skipped. Other keys, and lines that are no
// settings (binary bytes among them), are ignored. A file that is missing, not a regular file,
// unreadable or empty leaves the defaults, and so does a file larger than kMaxSettingsFileBytes,
// which cannot be a settings file and would only hold up the start.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace brx1 {

struct Settings {
  QString imagePath;  // prefix of every screenshot file name
  // False when IMAGE_PATH holds bytes that no file name of this system can be decoded from (Qt
  // reads names as UTF-8): a screenshot then fails with a message instead of going elsewhere.
  bool imagePathDecodable = true;
  bool screenshotButtonVisible = true;  // whether the button "S" (Command1) is offered
};

inline constexpr qint64 kMaxSettingsFileBytes = 1024 * 1024;

// The defaults: screenshots go into `programFolder`, the button is shown.
Settings DefaultSettings(const QString& programFolder);

// `settings` with the lines of the file at `configPath` applied. Never fails: whatever cannot be
// read leaves the values given.
Settings ReadSettingsFile(const QString& configPath, Settings settings);

// `settings` with the lines of `contents`, a whole settings file, applied as above. The file
// reader's checks (regular file, size) are not repeated here.
Settings ApplySettingsText(QByteArrayView contents, Settings settings);

// The folder of the running program, then "/conf.ini". Needs a QCoreApplication.
QString ConfigPath();

// The defaults for the program's folder with "conf.ini" applied. Needs a QCoreApplication.
Settings LoadSettings();

}  // namespace brx1
