#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "export/screenshot_export.h"
#include "tests/support/png_file.h"

namespace brx1 {
namespace {

using testing::ReadPngFacts;
using testing::WaitFor;

const QRgb kBackground = qRgb(240, 240, 240);
const QRgb kRed = qRgb(255, 0, 0);
const QDate kFifthOfJanuary2015(2015, 1, 5);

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
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(contents);
  file.close();
  ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner));
}

struct StartRecord {
  QString program;
  QStringList arguments;
};

class ScreenshotExport : public ::testing::Test {
 protected:
  QString folder(const QString& name) {
    QDir(dir_.path()).mkpath(name);
    return dir_.filePath(name) + u'/';
  }

  // A starter that only notes what it was asked to start.
  ProgramStarter recorder(bool startable = true) {
    return [this, startable](const QString& program, const QStringList& arguments) {
      starts_.push_back({program, arguments});
      return startable;
    };
  }

  QTemporaryDir dir_;
  std::vector<StartRecord> starts_;
};

TEST_F(ScreenshotExport, SavesTheDatedBitmapThenStartsTheConverterOnIt) {
  // "bmp" in the folder's name shows that the final text replaces every "bmp".
  const QString imagePath = folder(QStringLiteral("bmp"));
  const QString bitmap = imagePath + "brx1_05012015.bmp";
  const ScreenshotJob job{imagePath, kFifthOfJanuary2015, "/opt/tools/nconvert", recorder()};

  const ScreenshotResult result = SaveScreenshot(ClientArea(), job);

  EXPECT_EQ(S(result.bitmapFile), S(bitmap));
  EXPECT_TRUE(result.bitmapSaved);
  EXPECT_TRUE(result.converterStarted);
  const QImage saved(bitmap, "BMP");
  EXPECT_EQ(saved.size(), ClientArea().size());
  EXPECT_TRUE(saved.convertToFormat(QImage::Format_RGB32) == ClientArea());
  EXPECT_EQ(S(result.statusTexts),
            S(QStringList{bitmap + " saved",
                          dir_.filePath("png/brx1_05012015.png") + " converted and saved"}));
  EXPECT_FALSE(result.message);
  ASSERT_EQ(starts_.size(), 1u);
  EXPECT_EQ(S(starts_[0].program), "/opt/tools/nconvert");
  EXPECT_EQ(S(starts_[0].arguments),
            S(QStringList{"-out", "png", "-transpcolor", "240", "240", "240", "-colors", "256",
                          "-quiet", "-D", bitmap}));

  // A second screenshot on the same day replaces the first.
  QImage second(10, 5, QImage::Format_RGB32);
  second.fill(kRed);
  EXPECT_TRUE(SaveScreenshot(second, job).bitmapSaved);
  EXPECT_EQ(QImage(bitmap, "BMP").size(), second.size());
}

TEST_F(ScreenshotExport, ConverterThatCannotBeStartedLeavesTheBitmapAndTheSavedText) {
  const QString imagePath = folder(QStringLiteral("shots"));
  const QString notExecutable = dir_.filePath(QStringLiteral("nconvert"));
  QFile(notExecutable).open(QIODevice::WriteOnly);
  const struct {
    const char* name;
    QString program;
    ProgramStarter start;
  } cases[] = {
      {"none found", QString(), StartProgramDetached},
      {"start refused", "/opt/tools/nconvert", recorder(false)},
      {"vanished since it was found", dir_.filePath("gone/nconvert"), StartProgramDetached},
      {"not executable", notExecutable, StartProgramDetached},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenshotResult result =
        SaveScreenshot(ClientArea(), {imagePath, kFifthOfJanuary2015, c.program, c.start});
    EXPECT_TRUE(result.bitmapSaved);
    EXPECT_FALSE(result.converterStarted);
    EXPECT_EQ(S(result.statusTexts), S(QStringList{result.bitmapFile + " saved"}));
    ASSERT_TRUE(result.message);
    EXPECT_EQ(result.message->icon, ScreenshotMessage::Icon::Information);
    EXPECT_EQ(S(result.message->title), "Error");
    EXPECT_EQ(S(result.message->text), "nconvert.exe not found");
    EXPECT_TRUE(QFile::exists(result.bitmapFile));
  }
}

TEST_F(ScreenshotExport, BitmapThatCannotBeWrittenIsReportedAndNothingStarted) {
  // An older screenshot must survive a failed save untouched.
  const QString imagePath = folder(QStringLiteral("older"));
  ASSERT_TRUE(ClientArea().save(imagePath + "brx1_05012015.bmp", "BMP"));
  QDir(folder(QStringLiteral("taken"))).mkdir(QStringLiteral("brx1_05012015.bmp"));
  const struct {
    const char* name;
    QString imagePath;
    QImage image;
  } cases[] = {
      {"folder does not exist", dir_.filePath("gone/"), ClientArea()},
      {"a folder has the file's name", dir_.filePath("taken/"), ClientArea()},
      {"no image", imagePath, QImage()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenshotResult result = SaveScreenshot(
        c.image, {c.imagePath, kFifthOfJanuary2015, "/opt/tools/nconvert", recorder()});
    EXPECT_FALSE(result.bitmapSaved);
    EXPECT_FALSE(result.converterStarted);
    EXPECT_EQ(S(result.statusTexts),
              S(QStringList{"Writing " + c.imagePath + "brx1_05012015.bmp failed"}));
    for (const QString& text : result.statusTexts) EXPECT_FALSE(text.contains(" saved"));
    ASSERT_TRUE(result.message);
    EXPECT_EQ(result.message->icon, ScreenshotMessage::Icon::Warning);
    EXPECT_EQ(S(result.message->title), "Error");
    EXPECT_TRUE(result.message->text.startsWith("Cannot write " + result.bitmapFile + ": "))
        << S(result.message->text);
  }
  EXPECT_TRUE(starts_.empty());
  EXPECT_TRUE(QImage(imagePath + "brx1_05012015.bmp") == ClientArea());
}

TEST_F(ScreenshotExport, OurConverterLeavesAnIndexedTransparentPngAndNoBitmap) {
  const QString imagePath = folder(QStringLiteral("shots"));
  const QString bitmap = imagePath + "brx1_05012015.bmp";
  const QString png = imagePath + "brx1_05012015.png";

  const ScreenshotResult result = SaveScreenshot(
      ClientArea(), {imagePath, kFifthOfJanuary2015, NCONVERT_PATH, StartProgramDetached});

  ASSERT_TRUE(result.converterStarted);
  EXPECT_EQ(S(result.statusTexts.last()), S(png + " converted and saved"));
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(png) && !QFile::exists(bitmap); }))
      << "PNG: " << QFile::exists(png) << ", BMP: " << QFile::exists(bitmap);
  const testing::PngFacts facts = ReadPngFacts(png);
  EXPECT_TRUE(facts.valid);
  EXPECT_EQ(facts.colorType, 3);
  EXPECT_LE(facts.paletteEntries, 256);
  EXPECT_FALSE(facts.transparency.isEmpty());
  const QImage converted(png);
  ASSERT_EQ(converted.size(), ClientArea().size());
  EXPECT_EQ(qAlpha(converted.pixel(0, 0)), 0);
  const QRgb red = converted.pixel(15, 15);
  EXPECT_EQ(qAlpha(red), 255);
  EXPECT_GE(qRed(red), 224);
  EXPECT_LE(qGreen(red) + qBlue(red), 32);
}

TEST_F(ScreenshotExport, FileNameWithBlanksAndShellCharactersReachesTheConverterAsOneArgument) {
  const QString imagePath =
      folder(QStringLiteral("my shots; touch pwned & $(id) `id` 'q' \"d\" *|"));
  const QString programFolder = folder(QStringLiteral("program"));
  const QString record = dir_.filePath(QStringLiteral("arguments"));
  // The stand-in converter writes its arguments, each ended by a zero byte, and renames the file
  // into place only when complete.
  WriteExecutable(programFolder + "nconvert", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" +
                                                  QFile::encodeName(record) + ".part' && mv '" +
                                                  QFile::encodeName(record) + ".part' '" +
                                                  QFile::encodeName(record) + "'\n");
  const QString converter = FindConverter(programFolder);
  ASSERT_EQ(S(converter), S(programFolder + "nconvert"));

  const ScreenshotResult result = SaveScreenshot(
      ClientArea(), {imagePath, kFifthOfJanuary2015, converter, StartProgramDetached});

  ASSERT_TRUE(result.converterStarted);
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(record); }));
  QFile file(record);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QStringList arguments;
  for (const QByteArray& argument : file.readAll().split('\0'))
    arguments << QFile::decodeName(argument);
  arguments.removeLast();  // after the last zero byte
  EXPECT_EQ(S(arguments), S(ConverterArguments(imagePath + "brx1_05012015.bmp")));
  EXPECT_EQ(S(arguments.last()), S(imagePath + "brx1_05012015.bmp"));
  EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("pwned"))));
  EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
}

TEST(ConverterArguments, NameThatLooksLikeAnOptionIsPassedAsAPath) {
  EXPECT_EQ(S(ConverterArguments("-shots/brx1_05012015.bmp").last()), "./-shots/brx1_05012015.bmp");
  EXPECT_EQ(S(ConverterArguments("brx1_05012015.bmp").last()), "brx1_05012015.bmp");
}

TEST(FindConverter, LooksInTheProgramFolderThenOnPath) {
  QTemporaryDir dir;
  QDir(dir.path()).mkpath("program");
  QDir(dir.path()).mkpath("elsewhere");
  QDir(dir.path()).mkpath("bin");
  WriteExecutable(dir.filePath("program/nconvert"), "#!/bin/sh\n");
  WriteExecutable(dir.filePath("bin/nconvert"), "#!/bin/sh\n");
  QFile(dir.filePath("elsewhere/nconvert")).open(QIODevice::WriteOnly);  // not executable

  const QByteArray savedPath = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(dir.filePath("bin")));
  EXPECT_EQ(S(FindConverter(dir.filePath("program"))), S(dir.filePath("program/nconvert")));
  EXPECT_EQ(S(FindConverter(dir.filePath("elsewhere"))), S(dir.filePath("bin/nconvert")));
  qputenv("PATH", QFile::encodeName(dir.filePath("elsewhere")));
  EXPECT_EQ(S(FindConverter(dir.filePath("elsewhere"))), "");
  qputenv("PATH", savedPath);
}

}  // namespace
}  // namespace brx1
