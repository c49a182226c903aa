// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "export/nconvert/png_converter.h"
#include "tests/support/png_file.h"

namespace brx1 {
namespace {

using testing::ReadPngFacts;

// The colour given to -transpcolor as 240 240 240; both pictures use it as their background.
const QRgb kBackground = qRgb(240, 240, 240);

// exitCode stays -1 when the converter does not finish in time or does not exit normally.
struct ConverterRun {
  int exitCode = -1;
  QString out;
  QString err;
};

// Runs the built converter in `folder` without any display: it must need none.
ConverterRun RunConverterIn(const QString& folder, const QStringList& arguments,
                            const char* platform = nullptr) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Without these variables no display can be reached, so a converter that needed one would fail
  // here.
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
    environment.remove(QString::fromLatin1(name));
  // A platform such as "offscreen" is set only when a case asks for it.
  if (platform) environment.insert("QT_QPA_PLATFORM", platform);
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(folder);
  process.start(NCONVERT_PATH, arguments);
  ConverterRun run;
  // After 60 seconds the run is given up and returned with exitCode -1 and no output.
  if (!process.waitForFinished(60'000)) return run;
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
  run.err = QString::fromLocal8Bit(process.readAllStandardError());
  return run;
}

// Few colours, so that a 256-colour palette holds them exactly.
QImage FewColours() {
  // Five colours in all: background, red, dark green, black and the one pixel set below, which is
  // what paletteEntries 5 counts.
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(kBackground);
  for (int y = 5; y < 25; ++y) {
    for (int x = 5; x < 35; ++x) {
      image.setPixel(x, y, x < 15 ? qRgb(255, 0, 0) : x < 25 ? qRgb(0, 64, 0) : qRgb(0, 0, 0));
    }
  }
  // It must stay opaque, so transparency is matched on the exact colour only.
  image.setPixel(39, 29, qRgb(240, 240, 241));  // next to the transparent colour, but not it
  return image;
}

// Thousands of colours around a background border.
QImage Gradient() {
  QImage image(72, 72, QImage::Format_RGB32);
  image.fill(kBackground);
  for (int y = 4; y < 68; ++y)
    for (int x = 4; x < 68; ++x) image.setPixel(x, y, qRgb(x * 3, y * 3, (x + y) * 2));
  return image;
}

std::string S(const QString& text) {
  return text.toStdString();
}

// Each test gets its own temporary folder, removed when the test ends; path() names files inside
// it.
class Converter : public ::testing::Test {
 public:
  QString path(const QString& name) const { return dir_.filePath(name); }
  bool exists(const QString& name) const { return QFile::exists(path(name)); }
  void writeBitmap(const QString& name, const QImage& image) {
    // An ASSERT failure here ends only this helper, not the test that called it.
    ASSERT_TRUE(image.save(path(name), "BMP"));
  }
  void writeBytes(const QString& name, const QByteArray& bytes) {
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  QTemporaryDir dir_;
};

// The same options in three orders, with "PNG" in upper case and the offscreen platform in the
// last case, must give the same result.
TEST_F(Converter, OptionsInAnyOrderGiveAnIndexedPngWithTheColourTransparent) {
  const struct {
    QStringList options;
    const char* platform;
  } cases[] = {
      {{"-out", "png", "-transpcolor", "240", "240", "240", "-colors", "256", "-quiet", "-D"},
       nullptr},
      {{"-D", "-quiet", "-colors", "256", "-transpcolor", "240", "240", "240", "-out", "png"},
       nullptr},
      {{"-quiet", "-colors", "256", "-D", "-transpcolor", "240", "240", "240", "-out", "PNG"},
       "offscreen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(S(c.options.join(' ')));
    writeBitmap("in.bmp", FewColours());
    // A stale in.png that the conversion must overwrite.
    writeBytes("in.png", "an older file in the way");

    const ConverterRun run =
        RunConverterIn(dir_.path(), c.options + QStringList{"in.bmp"}, c.platform);

    EXPECT_EQ(run.exitCode, 0) << S(run.err);
    EXPECT_EQ(S(run.out), "");
    EXPECT_EQ(S(run.err), "");
    EXPECT_FALSE(exists("in.bmp"));
    const testing::PngFacts facts = ReadPngFacts(path("in.png"));
    EXPECT_TRUE(facts.valid);
    // Colour type 3 is an indexed PNG; its transparency chunk must be present.
    EXPECT_EQ(facts.colorType, 3);
    EXPECT_EQ(facts.paletteEntries, 5);
    EXPECT_FALSE(facts.transparency.isEmpty());
    const QImage converted = QImage(path("in.png")).convertToFormat(QImage::Format_ARGB32);
    const QImage original = FewColours();
    ASSERT_EQ(converted.size(), original.size());
    for (int y = 0; y < original.height(); ++y) {
      for (int x = 0; x < original.width(); ++x) {
        const QRgb expected = original.pixel(x, y);
        const QRgb actual = converted.pixel(x, y);
        // Every background pixel must come out fully transparent and every other pixel exactly as
        // it was.
        if (expected == kBackground) {
          ASSERT_EQ(qAlpha(actual), 0) << x << "," << y;
        } else {
          ASSERT_EQ(actual, expected) << x << "," << y;
        }
      }
    }
  }
}

// Each case gives the options, the PNG colour type expected, the most palette entries allowed and
// the largest mean error per channel allowed.
TEST_F(Converter, ColoursAreReducedToTheRequestedNumber) {
  const struct {
    QStringList options;
    int colorType;
    int maxPaletteEntries;
    int maxMeanError;
  } cases[] = {
      {{"-transpcolor", "240", "240", "240", "-colors", "256"}, 3, 256, 2},
      {{"-colors", "16", "-transpcolor", "240", "240", "240"}, 3, 16, 20},
      {{"-colors", "2"}, 3, 2, 96},
      {{"-transpcolor", "240", "240", "240"}, 6, 0, 0},  // no palette: every colour kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(S(c.options.join(' ')));
    writeBitmap("gradient.bmp", Gradient());

    const ConverterRun run = RunConverterIn(dir_.path(), c.options + QStringList{"gradient.bmp"});

    EXPECT_EQ(run.exitCode, 0) << S(run.err);
    // Without -quiet each conversion prints one "input -> output" line.
    EXPECT_EQ(S(run.out), "gradient.bmp -> gradient.png\n");
    EXPECT_TRUE(exists("gradient.bmp"));  // no -D
    const testing::PngFacts facts = ReadPngFacts(path("gradient.png"));
    EXPECT_EQ(facts.colorType, c.colorType);
    EXPECT_LE(facts.paletteEntries, c.maxPaletteEntries);
    // The picture must still be the picture: compare the opaque pixels with the original.
    const QImage converted = QImage(path("gradient.png")).convertToFormat(QImage::Format_ARGB32);
    const QImage original = Gradient();
    ASSERT_EQ(converted.size(), original.size());
    long long error = 0;
    long long pixels = 0;
    // Only the inner 64 by 64 square is compared: the error summed over red, green and blue is
    // divided by three values a pixel, so -colors 2 may be off by 96 on average.
    for (int y = 4; y < 68; ++y) {
      for (int x = 4; x < 68; ++x) {
        const QRgb expected = original.pixel(x, y);
        const QRgb actual = converted.pixel(x, y);
        // No inner pixel has the background colour, so every one must stay opaque.
        ASSERT_EQ(qAlpha(actual), 255);
        error += std::abs(qRed(expected) - qRed(actual)) +
                 std::abs(qGreen(expected) - qGreen(actual)) +
                 std::abs(qBlue(expected) - qBlue(actual));
        pixels += 3;
      }
    }
    EXPECT_LE(error / pixels, c.maxMeanError);
    if (c.options.contains("-transpcolor")) {
      // The corner is background, so with -transpcolor it must be transparent.
      EXPECT_EQ(qAlpha(converted.pixel(0, 0)), 0);
    }
  }
}

// "--" ends the options so "-first.bmp" is read as a file; the good files are converted and
// deleted, while the bad ones keep their input, each add an error line in argument order, and make
// the exit code a failure.
TEST_F(Converter, SeveralFilesAreConvertedAndAFailedOneKeepsItsInput) {
  writeBitmap("-first.bmp", FewColours());
  writeBitmap("second.bmp", Gradient());
  writeBytes("garbage.bmp", "BM this is no bitmap");

  const ConverterRun run =
      RunConverterIn(dir_.path(), {"-quiet", "-D", "-colors", "256", "--", "-first.bmp",
                                   "second.bmp", "garbage.bmp", "missing.bmp"});

  EXPECT_EQ(run.exitCode, kFailureExitCode);
  EXPECT_TRUE(exists("-first.png"));
  EXPECT_TRUE(exists("second.png"));
  EXPECT_FALSE(exists("-first.bmp"));
  EXPECT_FALSE(exists("second.bmp"));
  EXPECT_TRUE(exists("garbage.bmp"));
  EXPECT_FALSE(exists("garbage.png"));
  EXPECT_FALSE(exists("missing.png"));
  const QStringList errors = run.err.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(errors.size(), 2) << S(run.err);
  EXPECT_TRUE(errors[0].contains("garbage.bmp"));
  EXPECT_TRUE(errors[1].contains("missing.bmp"));
}

TEST_F(Converter, CommandThatIsNotValidPrintsUsageAndTouchesNothing) {
  writeBitmap("in.bmp", FewColours());
  // Too many colours, a colour that is not a number, too few or too large transparency values, an
  // unknown or missing output type, and no input file at all.
  const QStringList commands[] = {
      {"-bogus", "in.bmp"},
      {"-colors", "300", "in.bmp"},
      {"-colors", "many", "in.bmp"},
      {"-transpcolor", "240", "240", "in.bmp"},
      {"-transpcolor", "256", "0", "0", "in.bmp"},
      {"-out", "jpg", "in.bmp"},
      {"-out"},
      {"-quiet", "-D"},
  };
  for (const QStringList& arguments : commands) {
    SCOPED_TRACE(S(arguments.join(' ')));
    const ConverterRun run = RunConverterIn(dir_.path(), arguments);
    // Each invalid command must end with the usage code and text before any file is touched.
    EXPECT_EQ(run.exitCode, kUsageExitCode);
    EXPECT_TRUE(run.err.contains("usage: nconvert")) << S(run.err);
    EXPECT_TRUE(exists("in.bmp"));
    EXPECT_FALSE(exists("in.png"));
  }
}

// A folder named in.png cannot be replaced, so the input is kept despite -D and one error line is
// printed.
TEST_F(Converter, InputStaysWhenAFolderTakesThePngsName) {
  writeBitmap("in.bmp", FewColours());
  ASSERT_TRUE(QDir(dir_.path()).mkdir("in.png"));
  const ConverterRun run = RunConverterIn(dir_.path(), {"-quiet", "-D", "in.bmp"});
  EXPECT_EQ(run.exitCode, kFailureExitCode);
  EXPECT_TRUE(exists("in.bmp"));
  EXPECT_EQ(run.err.count('\n'), 1) << S(run.err);
}

TEST_F(Converter, InputStaysInAFolderThatCannotBeWritten) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir("locked"));
  writeBitmap("locked/in.bmp", FewColours());
  ASSERT_TRUE(
      QFile::setPermissions(path("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  // Where this user can still write into the locked folder (as root can), the test cannot check
  // anything and is skipped.
  if (QFile probe(path("locked/probe")); probe.open(QIODevice::WriteOnly)) {
    probe.remove();
    GTEST_SKIP() << "permissions do not keep this user from writing";
  }
  const ConverterRun run = RunConverterIn(dir_.path(), {"-quiet", "-D", "locked/in.bmp"});
  // Write permission is restored before the checks so that the temporary folder can still be
  // removed.
  QFile::setPermissions(path("locked"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(run.exitCode, kFailureExitCode);
  EXPECT_TRUE(exists("locked/in.bmp"));
  EXPECT_FALSE(exists("locked/in.png"));
}

// With -D an input is deleted only when its own picture is safe in a PNG of its own.
TEST_F(Converter, InputWhosePictureWouldBeInNoFileFailsAndStays) {
  // Two names that differ only in case are two files here, and both map to pair.png.
  writeBitmap("pair.bmp", FewColours());
  writeBitmap("pair.BMP", Gradient());
  QByteArray whole;
  {
    writeBitmap("whole.bmp", Gradient());
    QFile file(path("whole.bmp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    whole = file.readAll();
  }
  // The first 2000 bytes of the bitmap: its headers are whole, its pixel rows cut off.
  writeBytes("cut.bmp", whole.left(2000));  // pixel rows cut off, headers intact
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.bmp"));
  // A named pipe, like the folder, carries a .bmp name but is no regular file.
  ASSERT_EQ(mkfifo(QFile::encodeName(path("fifo.bmp")).constData(), 0600), 0);

  const ConverterRun run = RunConverterIn(
      dir_.path(), {"-quiet", "-D", "pair.bmp", "pair.BMP", "cut.bmp", "folder.bmp", "fifo.bmp"});

  EXPECT_EQ(run.exitCode, kFailureExitCode);
  EXPECT_FALSE(exists("pair.bmp"));  // the first of the two names is converted ...
  EXPECT_TRUE(exists("pair.BMP"));   // ... the second would have replaced its PNG
  EXPECT_EQ(QImage(path("pair.png")).convertToFormat(QImage::Format_RGB32).pixel(10, 10),
            FewColours().pixel(10, 10));
  EXPECT_TRUE(exists("cut.bmp"));
  EXPECT_FALSE(exists("cut.png"));
  const QStringList errors = run.err.split('\n', Qt::SkipEmptyParts);
  // One error for each rejected input, in argument order, each naming the file and its cause.
  ASSERT_EQ(errors.size(), 4) << S(run.err);
  EXPECT_TRUE(errors[0].contains("pair.BMP") && errors[0].contains("already written"))
      << S(errors[0]);
  EXPECT_TRUE(errors[1].contains("cut.bmp") && errors[1].contains("cut off")) << S(errors[1]);
  EXPECT_TRUE(errors[2].contains("folder.bmp") && errors[2].contains("folder")) << S(errors[2]);
  EXPECT_TRUE(errors[3].contains("fifo.bmp") && errors[3].contains("not a regular file"))
      << S(errors[3]);
}

TEST_F(Converter, ProgressThatCannotBeWrittenIsAFailure) {
  writeBitmap("in.bmp", FewColours());
  QProcess process;
  process.setWorkingDirectory(dir_.path());
  // Writing to /dev/full fails, so the progress line cannot be written.
  process.setStandardOutputFile("/dev/full");
  process.start(NCONVERT_PATH, {"in.bmp"});
  ASSERT_TRUE(process.waitForFinished(60'000));
  // That failure sets the exit code even though the PNG itself was written.
  EXPECT_EQ(process.exitCode(), kFailureExitCode);
  EXPECT_TRUE(process.readAllStandardError().contains("cannot write"));
  EXPECT_TRUE(exists("in.png"));  // the conversion itself went well
}

// With a PNG input the output has the input's own name, so -D must not delete what was just
// written.
TEST_F(Converter, PngInputIsReplacedByItsConversionNotDeleted) {
  ASSERT_TRUE(FewColours().save(path("in.png"), "PNG"));
  const ConverterRun run =
      RunConverterIn(dir_.path(), {"-quiet", "-D", "-colors", "256", "in.png"});
  EXPECT_EQ(run.exitCode, 0) << S(run.err);
  EXPECT_EQ(ReadPngFacts(path("in.png")).colorType, 3);
}

TEST_F(Converter, HelpAndVersionPrintAndSucceed) {
  const struct {
    QStringList arguments;
    const char* printed;
  } cases[] = {
      {{"--help"}, "usage: nconvert"},
      {{"-quiet", "--help"}, "-D "},
      {{"--version"}, "nconvert 1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(S(c.arguments.join(' ')));
    const ConverterRun run = RunConverterIn(dir_.path(), c.arguments);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains(c.printed)) << S(run.out);
    EXPECT_EQ(S(run.err), "");
  }
}

// Relative, "./", absolute and repeated names of one file give one conversion, one progress line
// and no error after -D deleted it.
TEST_F(Converter, AFileNamedSeveralTimesIsConvertedOnce) {
  writeBitmap("in.bmp", FewColours());
  const ConverterRun run =
      RunConverterIn(dir_.path(), {"-D", "in.bmp", "./in.bmp", path("in.bmp"), "in.bmp"});
  EXPECT_EQ(run.exitCode, 0) << S(run.err);
  EXPECT_EQ(S(run.out), "in.bmp -> in.png\n");
  EXPECT_EQ(S(run.err), "");
  EXPECT_FALSE(exists("in.bmp"));
  EXPECT_TRUE(ReadPngFacts(path("in.png")).valid);
}

// -D must not delete a bitmap that is not the one whose picture went into the PNG: the window's
// next screenshot of the same day takes the same name.
TEST_F(Converter, InputReplacedOrChangedWhileConvertedIsKept) {
  // Sets both access and modification time of the file.
  const auto setModified = [](const QString& file, std::time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
  };
  const struct {
    const char* change;
    std::function<void(Converter&)> apply;
    bool kept;
  } cases[] = {
      {"nothing", [](Converter&) {}, false},
      {"replaced by another file",
       [](Converter& t) {
         t.writeBitmap("next.bmp", Gradient());
         ASSERT_TRUE(::rename(QFile::encodeName(t.path("next.bmp")).constData(),
                              QFile::encodeName(t.path("in.bmp")).constData()) == 0);
       },
       true},
      {"written again in place", [](Converter& t) { t.writeBitmap("in.bmp", Gradient()); }, true},
      {"touched", [&](Converter& t) { setModified(t.path("in.bmp"), 1'000'000'000); }, true},
      {"removed", [](Converter& t) { QFile::remove(t.path("in.bmp")); }, false},
  };
  // Each case runs its change through the callback passed to ConvertFile, and a kept input must
  // make the call fail with a message containing "kept".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    writeBitmap("in.bmp", FewColours());
    ConverterOptions options;
    options.deleteInput = true;
    QSet<QString> written;

    const Result<> converted =
        ConvertFile(path("in.bmp"), options, &written, [&] { c.apply(*this); });

    EXPECT_EQ(converted.ok(), !c.kept);
    EXPECT_EQ(exists("in.bmp"), c.kept);
    if (c.kept) {
      EXPECT_NE(converted.error().message.find("kept"), std::string::npos)
          << converted.error().message;
    }
    // The PNG holds the picture that was read, whatever became of the file.
    EXPECT_EQ(QImage(path("in.png")).convertToFormat(QImage::Format_RGB32).pixel(10, 10),
              FewColours().pixel(10, 10));
    // Removed so that the next case does not find this PNG.
    QFile::remove(path("in.png"));
  }
}

// Only the last part of the path counts: a dot in a folder name is ignored, an extension in any
// case is replaced, and a name that is only ".bmp" keeps it and gets ".png" added.
TEST(PngFileName, ReplacesTheLastExtensionOfTheName) {
  const struct {
    const char* input;
    const char* png;
  } cases[] = {
      {"shots/brx1_05012015.bmp", "shots/brx1_05012015.png"},
      {"a.b/shot", "a.b/shot.png"},
      {"shot.old.BMP", "shot.old.png"},
      {"shots/.bmp", "shots/.bmp.png"},
      {"/abs/my shot.bmp", "/abs/my shot.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(S(PngFileName(c.input)), c.png) << c.input;
}

}  // namespace
}  // namespace brx1
