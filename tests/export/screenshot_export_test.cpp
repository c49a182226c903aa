// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "export/screenshot_export.h"
#include "tests/support/png_file.h"

using namespace Qt::Literals::StringLiterals;

namespace brx1 {
namespace {

using testing::ReadPngFacts;
using testing::WaitFor;

// The dialog background, which the converter is told to make transparent; the argument test
// expects it as "-transpcolor 240 240 240".
const QRgb kBackground = qRgb(240, 240, 240);
const QRgb kRed = qRgb(255, 0, 0);
const QDate kFifthOfJanuary2015(2015, 1, 5);

// Gives std::string so that a failed EXPECT_EQ prints the text in gtest's output.
std::string S(const QString& text) {
  return text.toStdString();
}

std::vector<std::string> S(const QStringList& texts) {
  std::vector<std::string> result;
  for (const QString& text : texts) result.push_back(S(text));
  return result;
}

// A window's picture in small: the dialog background (the converter's transparent colour), a red
// box and a gradient with more colours than a palette holds.
QImage ClientArea() {
  // The gradient rows use x*4 up to 252 and y*5 from 150 to 235, so every channel stays within
  // 0..255. The 64 by 18 rows hold 1152 distinct colours, more than the 256 a palette holds.
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(kBackground);
  for (int y = 10; y < 20; ++y)
    for (int x = 10; x < 20; ++x) image.setPixel(x, y, kRed);
  for (int y = 30; y < 48; ++y)
    for (int x = 0; x < 64; ++x) image.setPixel(x, y, qRgb(x * 4, y * 5, 128));
  return image;
}

void WriteExecutable(const QString& path, const QByteArray& contents) {
  QFile file(path);
  // ASSERT_* in a helper only returns from the helper, so the calling test goes on after a failure
  // here.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(contents);
  file.close();
  // Owner read, write and execute is enough for the test process to run the file as a program.
  ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner));
}

class ScreenshotExport : public ::testing::Test {
 protected:
  QString folder(const QString& name) {
    QDir(dir_.path()).mkpath(name);
    // The trailing slash lets callers append a file name directly, as the tests do with
    // "brx1_05012015.bmp".
    return dir_.filePath(name) + u'/';
  }
  // A stand-in converter: a shell script in the test's folder.
  QString converter(const QString& name, const QByteArray& script) {
    const QString path = dir_.filePath(name);
    // The script is appended after the shebang line, so each script must end with its own newline.
    // Opening WriteOnly truncates, so reusing a name replaces the earlier script.
    WriteExecutable(path, "#!/bin/sh\n" + script);
    return path;
  }
  // Runs a conversion to its end and gives what it reported.
  std::pair<bool, QString> convert(const QString& program, const QString& bitmap) {
    ScreenshotConversion conversion;
    std::optional<std::pair<bool, QString>> outcome;
    QObject::connect(
        &conversion, &ScreenshotConversion::finished,
        [&](bool converted, const QString& text) { outcome.emplace(converted, text); });
    // EXPECT rather than ASSERT because gtest's ASSERT_* cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(conversion.start(program, bitmap));
    // Waits at most 20 seconds, pumping events in slices of at most 50 ms so that the finished
    // signal can arrive. If it never comes, the result is {false, "timed out"}, which fails the
    // caller's text check instead of hanging.
    QDeadlineTimer deadline(20'000);
    while (!outcome && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return outcome.value_or(std::pair<bool, QString>{false, u"timed out"_s});
  }

  // Each test gets its own temporary folder, removed with the fixture.
  QTemporaryDir dir_;
};

TEST_F(ScreenshotExport, SavesTheDatedBitmapAndReplacesItTheSameDay) {
  const QString imagePath = folder(u"shots"_s);
  // The bitmap's name is "brx1_" followed by the given date as day, month and four-digit year.
  const QString bitmap = imagePath + "brx1_05012015.bmp";
  const Result<QString> saved =
      SaveScreenshotBitmap(ClientArea(), imagePath, true, kFifthOfJanuary2015);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(S(*saved), S(bitmap));
  EXPECT_EQ(S(BitmapStatusText(saved)), S(bitmap + " saved"));
  // The bitmap may read back in another pixel format, and QImage equality also compares formats,
  // hence the conversion to RGB32.
  EXPECT_TRUE(QImage(bitmap, "BMP").convertToFormat(QImage::Format_RGB32) == ClientArea());

  QImage second(10, 5, QImage::Format_RGB32);
  second.fill(kRed);
  EXPECT_TRUE(SaveScreenshotBitmap(second, imagePath, true, kFifthOfJanuary2015).ok());
  // The second save at the same date must overwrite the first file, so the size of the second
  // image shows up.
  EXPECT_EQ(QImage(bitmap, "BMP").size(), second.size());
}

TEST_F(ScreenshotExport, BitmapThatCannotBeWrittenIsReported) {
  // An older screenshot must survive a failed save untouched.
  const QString imagePath = folder(u"older"_s);
  ASSERT_TRUE(ClientArea().save(imagePath + "brx1_05012015.bmp", "BMP"));
  // A folder named like the bitmap makes writing the file impossible.
  QDir(folder(u"taken"_s)).mkdir(u"brx1_05012015.bmp"_s);
  const struct {
    const char* name;
    QString imagePath;
    bool decodable;
    QImage image;
  } cases[] = {
      {"folder does not exist", dir_.filePath("gone/"), true, ClientArea()},
      {"a folder has the file's name", dir_.filePath("taken/"), true, ClientArea()},
      {"no image", imagePath, true, QImage()},
      {"path of bytes no file name holds", imagePath, false, ClientArea()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString bitmap = c.imagePath + "brx1_05012015.bmp";
    const Result<QString> saved =
        SaveScreenshotBitmap(c.image, c.imagePath, c.decodable, kFifthOfJanuary2015);
    // ASSERT stops only this loop pass's checks; the SCOPED_TRACE names the case that failed.
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().path, S(bitmap));
    EXPECT_EQ(S(BitmapStatusText(saved)), S("Writing " + bitmap + " failed"));
    const ScreenshotMessage message = BitmapFailedMessage(saved.error());
    EXPECT_EQ(message.icon, ScreenshotMessage::Icon::Warning);
    EXPECT_EQ(S(message.title), "Error");
    EXPECT_TRUE(message.text.startsWith("Cannot write " + bitmap + ": ")) << S(message.text);
    // The message must carry a reason after the colon, not just the path.
    EXPECT_FALSE(message.text.endsWith(": ")) << "the reason is missing";
  }
  // The older file sat in the folder that two of the failing cases wrote to, and it must still
  // hold the original picture.
  EXPECT_TRUE(QImage(imagePath + "brx1_05012015.bmp") == ClientArea());
}

// "Converted and saved" only when the converter succeeded and the PNG is there; anything else
// says the conversion failed, and the bitmap stays.
TEST_F(ScreenshotExport, ConversionReportsWhatTheConverterDid) {
  const QString imagePath = folder(u"my bmp shots"_s);
  const QString bitmap = imagePath + "brx1_05012015.bmp";
  const QString png = imagePath + "brx1_05012015.png";
  const struct {
    const char* name;
    QByteArray script;
    bool converted;
  } cases[] = {
      {"writes the PNG", "f=\"$(eval echo \\${$#})\"; cp \"$f\" \"${f%.bmp}.png\"\n", true},
      {"exits with 1", "exit 1\n", false},
      {"says it worked but writes nothing", "exit 0\n", false},
      {"is killed", "kill -9 $$\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's PNG so that it cannot make a later case look converted.
    QFile::remove(png);
    ASSERT_TRUE(SaveScreenshotBitmap(ClientArea(), imagePath, true, kFifthOfJanuary2015).ok());
    const auto [converted, text] = convert(converter(u"stand-in"_s, c.script), bitmap);
    EXPECT_EQ(converted, c.converted);
    // Only the extension changes: the folder keeps "bmp" in its name.
    EXPECT_EQ(S(text),
              S(c.converted ? png + " converted and saved" : "Converting " + bitmap + " failed"));
    EXPECT_TRUE(QFile::exists(bitmap));
  }
  EXPECT_EQ(S(ScreenshotConversion::runningText(bitmap)), S(bitmap + " saved, converting\u2026"));
}

TEST_F(ScreenshotExport, ConverterThatCannotBeStartedStartsNothing) {
  const QString notExecutable = dir_.filePath(u"nconvert"_s);
  // An empty file with no execute permission.
  QFile(notExecutable).open(QIODevice::WriteOnly);
  ScreenshotConversion conversion;
  // An empty program name, a path that does not exist, and a file that cannot be executed must
  // each be refused at start.
  for (const QString& program : {QString(), dir_.filePath("gone/nconvert"), notExecutable})
    EXPECT_FALSE(conversion.start(program, dir_.filePath("x.bmp"))) << S(program);
  EXPECT_FALSE(conversion.isRunning());
  const ScreenshotMessage message = ConverterNotFoundMessage();
  EXPECT_EQ(message.icon, ScreenshotMessage::Icon::Information);
  EXPECT_EQ(S(message.title), "Error");
  EXPECT_EQ(S(message.text), "nconvert.exe not found");
}

// A second start while the first converter runs would race on the same files.
TEST_F(ScreenshotExport, OneConversionAtATime) {
  // Sleeping keeps the first conversion running while the second start is tried.
  const QString slow = converter(u"slow"_s, "sleep 1\n");
  ScreenshotConversion conversion;
  ASSERT_TRUE(conversion.start(slow, dir_.filePath("a.bmp")));
  EXPECT_TRUE(conversion.isRunning());
  EXPECT_FALSE(conversion.start(slow, dir_.filePath("a.bmp")));
}

TEST_F(ScreenshotExport, OurConverterLeavesAnIndexedTransparentPngAndNoBitmap) {
  const QString imagePath = folder(u"shots"_s);
  const QString bitmap = imagePath + "brx1_05012015.bmp";
  const QString png = imagePath + "brx1_05012015.png";

  ASSERT_TRUE(SaveScreenshotBitmap(ClientArea(), imagePath, true, kFifthOfJanuary2015).ok());
  const auto [converted, text] = convert(NCONVERT_PATH, bitmap);

  EXPECT_TRUE(converted);
  EXPECT_EQ(S(text), S(png + " converted and saved"));
  // The bitmap is gone after the conversion; the argument list this code passes includes "-D".
  EXPECT_FALSE(QFile::exists(bitmap));
  const testing::PngFacts facts = ReadPngFacts(png);
  EXPECT_TRUE(facts.valid);
  // PNG colour type 3 is indexed colour, so the picture went through a palette.
  EXPECT_EQ(facts.colorType, 3);
  EXPECT_LE(facts.paletteEntries, 256);
  EXPECT_FALSE(facts.transparency.isEmpty());
  const QImage result(png);
  ASSERT_EQ(result.size(), ClientArea().size());
  // Pixel (0, 0) lies in the background, which must be fully transparent.
  EXPECT_EQ(qAlpha(result.pixel(0, 0)), 0);
  // (15, 15) lies inside the red box at 10..19; the tolerances allow for colour shifts from
  // palette reduction.
  const QRgb red = result.pixel(15, 15);
  EXPECT_EQ(qAlpha(red), 255);
  EXPECT_GE(qRed(red), 224);
  EXPECT_LE(qGreen(red) + qBlue(red), 32);
}

TEST_F(ScreenshotExport, FileNameWithBlanksAndShellCharactersReachesTheConverterAsOneArgument) {
  // Blanks, quotes, a semicolon, an ampersand, command substitutions and glob characters would all
  // change the command if the path went through a shell.
  const QString imagePath = folder(u"my shots; touch pwned & $(id) `id` 'q' \"d\" *|"_s);
  const QString record = dir_.filePath(u"arguments"_s);
  // The stand-in writes its arguments, each ended by a zero byte.
  const QString recorder =
      converter(u"recorder"_s, "printf '%s\\0' \"$@\" > '" + QFile::encodeName(record) + "'\n");
  const QString bitmap = imagePath + "brx1_05012015.bmp";
  convert(recorder, bitmap);

  QFile file(record);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QStringList arguments;
  for (const QByteArray& argument : file.readAll().split('\0'))
    arguments << QFile::decodeName(argument);
  // Splitting at every zero byte leaves one empty element after the final terminator.
  arguments.removeLast();  // after the last zero byte
  EXPECT_EQ(S(arguments), S(QStringList{"-out", "png", "-transpcolor", "240", "240", "240",
                                        "-colors", "256", "-quiet", "-D", bitmap}));
  // Had a shell run "touch pwned" from the folder name, the file would appear in the test folder
  // or in the working folder.
  EXPECT_FALSE(QFile::exists(dir_.filePath(u"pwned"_s)));
  EXPECT_FALSE(QFile::exists(u"pwned"_s));
}

TEST(ConverterArguments, NameThatLooksLikeAnOptionIsPassedAsAPath) {
  // A leading '-' gets "./" put in front so the converter reads it as a path, not as an option; a
  // name without one is passed unchanged.
  EXPECT_EQ(S(ConverterArguments("-shots/brx1_05012015.bmp").last()), "./-shots/brx1_05012015.bmp");
  EXPECT_EQ(S(ConverterArguments("brx1_05012015.bmp").last()), "brx1_05012015.bmp");
}

TEST(FindConverter, LooksBesideTheProgramThenInItsHelperFolderThenOnPath) {
  QTemporaryDir dir;
  for (const char* path :
       {"program", "installed/bin", "installed/libexec/brx1-decoder", "elsewhere", "bin", "cwd"})
    QDir(dir.path()).mkpath(path);
  WriteExecutable(dir.filePath("program/nconvert"), "#!/bin/sh\n");
  WriteExecutable(dir.filePath("installed/libexec/brx1-decoder/nconvert"), "#!/bin/sh\n");
  WriteExecutable(dir.filePath("bin/nconvert"), "#!/bin/sh\n");
  WriteExecutable(dir.filePath("cwd/nconvert"), "#!/bin/sh\n");
  // Lacking execute permission, this file must be skipped, which sends the search on to PATH.
  QFile(dir.filePath("elsewhere/nconvert")).open(QIODevice::WriteOnly);  // not executable

  const QByteArray savedPath = qgetenv("PATH");
  const QString savedCwd = QDir::currentPath();
  qputenv("PATH", QFile::encodeName(dir.filePath("bin")));
  EXPECT_EQ(S(FindConverter(dir.filePath("program"))), S(dir.filePath("program/nconvert")));
  // From a bin folder the search reaches ../libexec/brx1-decoder beside it.
  EXPECT_EQ(S(FindConverter(dir.filePath("installed/bin"))),
            S(dir.filePath("installed/libexec/brx1-decoder/nconvert")));
  EXPECT_EQ(S(FindConverter(dir.filePath("elsewhere"))), S(dir.filePath("bin/nconvert")));
  // Neither a relative PATH entry nor the working folder decides.
  QDir::setCurrent(dir.filePath("cwd"));
  // ".", "cwd" and the empty entry are relative, and "elsewhere" holds only the non-executable
  // file, so the executable in cwd must not be found.
  qputenv("PATH", ".:cwd::" + QFile::encodeName(dir.filePath("elsewhere")));
  EXPECT_EQ(S(FindConverter(dir.filePath("elsewhere"))), "");
  EXPECT_EQ(S(FindConverter("relative/folder")), "");
  // EXPECT failures do not return, so the working folder and PATH are always restored here.
  QDir::setCurrent(savedCwd);
  qputenv("PATH", savedPath);
}

}  // namespace
}  // namespace brx1
