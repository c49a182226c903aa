// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "export/nconvert/png_converter.h"

#include "brx1_version.h"
#include "export/image_file.h"
#include "export/nconvert/bitmap_header.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QSet>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace brx1 {
namespace {

// Fills *number only on success. Text that is not a whole number, empty text included, or that
// lies outside [lowest, highest] leaves it untouched and returns false.
bool ParseNumber(const QString& text, int lowest, int highest, int* number) {
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok || value < lowest || value > highest) return false;
  *number = value;
  return true;
}

// --- Palette by median cut -------------------------------------------------------------------

struct ColorCount {
  QRgb color;
  // Pixels of this colour. Summed over a box, it weights both the median split and the mean
  // colour.
  quint64 count;
};

// Channel index 0 is red, 1 is green, and any other value is blue.
int Channel(QRgb color, int channel) {
  switch (channel) {
    case 0:
      return qRed(color);
    case 1:
      return qGreen(color);
    default:
      return qBlue(color);
  }
}

// A run [begin, end) of the colour list. The boxes always partition the list, and sorting one box
// reorders only its own run.
struct ColorBox {
  qsizetype begin;
  qsizetype end;  // past the last colour
  int widestChannel = 0;
  int widestRange = 0;
};

void MeasureBox(const std::vector<ColorCount>& colors, ColorBox& box) {
  std::array<int, 3> lowest{255, 255, 255};
  std::array<int, 3> highest{0, 0, 0};
  for (qsizetype i = box.begin; i < box.end; ++i) {
    for (int channel = 0; channel < 3; ++channel) {
      lowest[channel] = std::min(lowest[channel], Channel(colors[i].color, channel));
      highest[channel] = std::max(highest[channel], Channel(colors[i].color, channel));
    }
  }
  // Starting below 0 lets a box whose channels all have spread 0 still pick channel 0. On a tie
  // the earlier channel wins, because the test is strict.
  box.widestRange = -1;
  for (int channel = 0; channel < 3; ++channel) {
    if (highest[channel] - lowest[channel] > box.widestRange) {
      box.widestRange = highest[channel] - lowest[channel];
      box.widestChannel = channel;
    }
  }
}

// At most `maxColors` opaque colours that stand for `colors`: each box of similar colours, split
// at the weighted median of its widest channel, gives its weighted mean.
QList<QRgb> MedianCutPalette(std::vector<ColorCount> colors, int maxColors) {
  std::vector<ColorBox> boxes{ColorBox{0, static_cast<qsizetype>(colors.size())}};
  MeasureBox(colors, boxes.front());
  // Stops at maxColors boxes, or earlier once no box can be split.
  while (static_cast<int>(boxes.size()) < maxColors) {
    auto widest = std::max_element(boxes.begin(), boxes.end(), [](const auto& a, const auto& b) {
      return a.widestRange < b.widestRange;
    });
    if (widest->widestRange <= 0) break;  // every box holds a single colour
    ColorBox box = *widest;
    const int channel = box.widestChannel;
    std::sort(colors.begin() + box.begin, colors.begin() + box.end,
              [channel](const ColorCount& a, const ColorCount& b) {
                return Channel(a.color, channel) < Channel(b.color, channel);
              });
    quint64 total = 0;
    for (qsizetype i = box.begin; i < box.end; ++i) total += colors[i].count;
    quint64 running = 0;
    // split starts past the first colour and the loop stops before the last, so both halves keep
    // at least one colour. Example: counts 5, 1, 1, 1 (total 8) stop at i = 0, since 5 * 2 >= 8,
    // giving halves of one and three colours; counts 1, 1, 1, 1 stop at i = 1, giving two and two.
    qsizetype split = box.begin + 1;
    for (qsizetype i = box.begin; i < box.end - 1; ++i) {
      running += colors[i].count;
      split = i + 1;
      if (running * 2 >= total) break;
    }
    ColorBox lower{box.begin, split};
    ColorBox upper{split, box.end};
    MeasureBox(colors, lower);
    MeasureBox(colors, upper);
    *widest = lower;
    // The lower half takes the split box's slot and the upper half is appended, so the boxes still
    // partition the list.
    boxes.push_back(upper);
  }

  QList<QRgb> palette;
  for (const ColorBox& box : boxes) {
    std::array<quint64, 3> sums{};
    quint64 count = 0;
    for (qsizetype i = box.begin; i < box.end; ++i) {
      for (int channel = 0; channel < 3; ++channel)
        sums[channel] += Channel(colors[i].color, channel) * colors[i].count;
      count += colors[i].count;
    }
    // Rounded weighted mean. Values 10 (count 1) and 20 (count 2) give (50 + 1) / 3 = 17. count is
    // never 0, since every box holds a colour counted at least once.
    palette << qRgb(static_cast<int>((sums[0] + count / 2) / count),
                    static_cast<int>((sums[1] + count / 2) / count),
                    static_cast<int>((sums[2] + count / 2) / count));
  }
  return palette;
}

// Linear search by squared RGB distance over the opaque entries only, so an opaque pixel never
// maps to the transparent entry. The first of equally near entries wins. The largest distance, 3 *
// 255 * 255, fits an int.
int NearestEntry(QRgb color, const QList<QRgb>& palette, int firstOpaque) {
  int nearest = firstOpaque;
  int nearestDistance = INT_MAX;
  for (int i = firstOpaque; i < palette.size(); ++i) {
    const int red = qRed(color) - qRed(palette[i]);
    const int green = qGreen(color) - qGreen(palette[i]);
    const int blue = qBlue(color) - qBlue(palette[i]);
    const int distance = red * red + green * green + blue * blue;
    if (distance < nearestDistance) {
      nearestDistance = distance;
      nearest = i;
    }
  }
  return nearest;
}

// `image` (ARGB32, not premultiplied) as an indexed image of at most `maxColors` entries. Fully
// transparent pixels share the first entry, which is the only transparent one.
QImage ToIndexed(const QImage& image, int maxColors, QRgb transparentEntry) {
  QHash<QRgb, quint64> counts;
  bool hasTransparent = false;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(line[x]) == 0) {
        hasTransparent = true;
      } else {
        // Alpha is forced to 255, so a partly transparent pixel counts as its opaque colour and
        // the indexed image keeps no partial transparency.
        ++counts[line[x] | 0xFF000000u];
      }
    }
  }

  QList<QRgb> palette;
  // Index 0 gets the RGB of transparentEntry with alpha 0.
  if (hasTransparent) palette << (transparentEntry & 0x00FFFFFFu);
  const int firstOpaque = static_cast<int>(palette.size());
  // With maxColors of at least 2, this is maxColors, or one less when the transparent entry takes
  // a slot. The floor of 1 keeps room for one opaque colour.
  const int opaqueRoom = std::max(1, maxColors - firstOpaque);
  std::vector<ColorCount> colors;
  colors.reserve(counts.size());
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    colors.push_back({it.key(), it.value()});
  // Few enough distinct colours are kept exactly. This also covers an image with no opaque pixel,
  // so the median cut never receives an empty list.
  if (static_cast<int>(colors.size()) <= opaqueRoom) {
    for (const ColorCount& color : colors) palette << color.color;
  } else {
    palette << MedianCutPalette(std::move(colors), opaqueRoom);
  }

  // Caches the nearest entry per distinct colour, so the palette search runs once per colour
  // rather than once per pixel. Indices fit a uchar while maxColors is at most 256, as the options
  // allow.
  QHash<QRgb, uchar> entryOf;
  QImage indexed(image.size(), QImage::Format_Indexed8);
  indexed.setColorTable(palette);
  for (int y = 0; y < image.height(); ++y) {
    const auto* source = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    uchar* target = indexed.scanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(source[x]) == 0) {
        // Index 0 is the transparent entry whenever any fully transparent pixel exists.
        target[x] = 0;
        continue;
      }
      const QRgb opaque = source[x] | 0xFF000000u;
      auto found = entryOf.constFind(opaque);
      if (found == entryOf.cend())
        found =
            entryOf.insert(opaque, static_cast<uchar>(NearestEntry(opaque, palette, firstOpaque)));
      target[x] = *found;
    }
  }
  return indexed;
}

// A missing file has no canonical path, so it never counts as the same as anything.
bool SameFile(const QString& a, const QString& b) {
  const QString canonicalA = QFileInfo(a).canonicalFilePath();
  return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

// Returns false when the stream cannot take the line.
bool PrintLine(std::FILE* stream, const QString& text) {
  // The text is converted to the local 8-bit encoding. fputs returns a nonnegative value on
  // success and EOF on failure.
  return std::fputs(text.toLocal8Bit().append('\n').constData(), stream) >= 0;
}

}  // namespace

QString ConverterUsage() {
  return u"usage: nconvert [-out png] [-transpcolor R G B] [-colors N] [-quiet] [-D] [--] file..."_s;
}

QString ConverterHelp() {
  return ConverterUsage() +
         uR"(
       nconvert --help | --version

Makes a PNG file beside each file, with its last extension replaced by .png.

  -out png             the format to write; PNG is the only one
  -transpcolor R G B   pixels of this colour become transparent
  -colors N            an indexed PNG of at most N colours (2 to 256)
  -quiet               no progress lines
  -D                   delete each input once its PNG is written and read back, unless the
                       input was replaced or changed meanwhile: it is then kept, with a message
  --                   ends the options
  --help, --version    print this help or the version and exit)"_s;
}

namespace {

// Device and inode tell which file a name holds; size and modification time tell whether it
// changed. The time is in nanoseconds: 2 s and 5 ns give 2000000005.
FileIdentity IdentityOf(const struct stat& status) {
  return {static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino),
          static_cast<qint64>(status.st_size),
          static_cast<qint64>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

}  // namespace

// Describes the file behind an open descriptor. Yields nullopt for a negative descriptor or a
// failing fstat.
std::optional<FileIdentity> IdentityOfOpenFile(int fd) {
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) return std::nullopt;
  return IdentityOf(status);
}

// lstat does not follow a final symbolic link, so a link at the name is described itself, not its
// target.
std::optional<FileIdentity> IdentityOfName(const QString& fileName) {
  struct stat status {};
  if (::lstat(QFile::encodeName(fileName).constData(), &status) != 0) return std::nullopt;
  return IdentityOf(status);
}

// Drops later repeats and keeps the order of first appearances. The key pairs the resolved input
// with the absolute PNG name, so "a.bmp" and "./a.bmp" collapse into one. A link and its target
// under different names both stay, because their PNG names differ.
QStringList DistinctFiles(const QStringList& files) {
  QStringList distinct;
  QSet<QString> seen;
  for (const QString& file : files) {
    const QString canonical = QFileInfo(file).canonicalFilePath();
    // A file that cannot be resolved (missing) keeps its place, to be reported as it is.
    const QString key = canonical.isEmpty()
                            ? QString()
                            : canonical + u'\n' + QFileInfo(PngFileName(file)).absoluteFilePath();
    if (!key.isEmpty()) {
      if (seen.contains(key)) continue;
      seen.insert(key);
    }
    distinct << file;
  }
  return distinct;
}

std::optional<ConverterOptions> ParseConverterArguments(const QStringList& arguments,
                                                        QString* error) {
  ConverterOptions options;
  qsizetype i = 0;
  // The argument offset places after the option, or an empty string past the end, which every
  // value check below rejects.
  const auto value = [&](qsizetype offset) -> QString {
    return i + offset < arguments.size() ? arguments[i + offset] : QString();
  };
  for (; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == u"--") {
      // Skips the "--" itself, so the files begin after it.
      ++i;
      break;
    }
    // A lone "-" counts as a file name.
    if (!argument.startsWith(u'-') || argument == u"-") break;  // the first file
    if (argument == u"-out") {
      // Only validates the value: PNG is the one output format, so nothing is stored.
      if (value(1).compare(u"png", Qt::CaseInsensitive) != 0) {
        *error = u"-out: only png can be written, not \"%1\""_s.arg(value(1));
        return std::nullopt;
      }
      i += 1;
    } else if (argument == u"-transpcolor") {
      std::array<int, 3> rgb{};
      for (int channel = 0; channel < 3; ++channel) {
        if (!ParseNumber(value(1 + channel), 0, 255, &rgb[channel])) {
          *error = u"-transpcolor needs three numbers from 0 to 255"_s;
          return std::nullopt;
        }
      }
      options.transparentColor = qRgb(rgb[0], rgb[1], rgb[2]);
      // Skips the three numbers; the loop's ++i then skips the option itself.
      i += 3;
    } else if (argument == u"-colors") {
      if (!ParseNumber(value(1), 2, 256, &options.maxColors)) {
        *error = u"-colors needs a number from 2 to 256"_s;
        return std::nullopt;
      }
      i += 1;
    } else if (argument == u"-quiet") {
      options.quiet = true;
    } else if (argument == u"-D") {
      options.deleteInput = true;
    } else if (argument == u"--help") {
      options.help = true;
      // Help and version return at once, before the check for files, so they need none. Arguments
      // after them are not read.
      return options;
    } else if (argument == u"--version") {
      options.version = true;
      return options;
    } else {
      *error = u"unknown option %1"_s.arg(argument);
      return std::nullopt;
    }
  }
  // Everything from the first non-option, or after "--", is a file, even if it starts with "-".
  options.files = arguments.mid(i);
  if (options.files.isEmpty()) {
    *error = u"no file to convert"_s;
    return std::nullopt;
  }
  return options;
}

QString PngFileName(const QString& inputFile) {
  // Only "/" separates folders here. "shots/a.bmp" gives "shots/a.png", "x.tar.bmp" gives
  // "x.tar.png", "v1.2/shot" has its dot before the name and gives "v1.2/shot.png", and ".bmp"
  // gives ".bmp.png".
  const qsizetype nameStart = inputFile.lastIndexOf(u'/') + 1;
  const qsizetype dot = inputFile.lastIndexOf(u'.');
  // A dot that starts the name (".bmp") marks a hidden file, not an extension.
  const bool hasExtension = dot > nameStart;
  return (hasExtension ? inputFile.left(dot) : inputFile) + u".png"_s;
}

QImage PrepareImage(const QImage& image, const ConverterOptions& options) {
  // The colour-key loop and ToIndexed both read and write pixels as non-premultiplied ARGB32
  // words.
  QImage prepared = image.convertToFormat(QImage::Format_ARGB32);
  if (options.transparentColor) {
    const QRgb key = *options.transparentColor & 0x00FFFFFFu;
    for (int y = 0; y < prepared.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(prepared.scanLine(y));
      for (int x = 0; x < prepared.width(); ++x) {
        // Matched on RGB whatever the alpha; the pixel keeps that RGB with alpha 0.
        if ((line[x] & 0x00FFFFFFu) == key) line[x] = key;  // alpha 0
      }
    }
  }
  // A maxColors of 0 leaves the image in full colour.
  if (options.maxColors == 0) return prepared;
  // Without a colour key, the transparent entry is black with alpha 0.
  return ToIndexed(prepared, options.maxColors,
                   options.transparentColor.value_or(qRgba(0, 0, 0, 0)));
}

Result<> ConvertFile(const QString& inputFile, const ConverterOptions& options,
                     QSet<QString>* writtenThisRun, const std::function<void()>& afterReading) {
  // The line the converter prints, its file first.
  const auto failure = [](Error::Kind kind, const QString& file, const QString& message,
                          const QString& reason = {}) {
    return Error{kind, file.toStdString(), {}, reason.toStdString(), message.toStdString()};
  };
  // Only a regular file: a FIFO or a device could block the reader or never end.
  const QFileInfo input(inputFile);
  // isFile follows symbolic links, so a link to a regular file passes.
  if (!input.isFile()) {
    return failure(!input.exists() ? Error::Kind::Missing : Error::Kind::NotAFile, inputFile,
                   u"%1: %2"_s.arg(inputFile, !input.exists() ? u"no such file"_s
                                              : input.isDir() ? u"is a folder, not a picture"_s
                                                              : u"is not a regular file"_s));
  }
  // Two inputs with one PNG name ("shot.bmp" and "shot.BMP"): the second would replace the
  // first one's picture, and -D would then delete an input whose picture is in no file.
  const QString outputFile = PngFileName(inputFile);
  const QString outputKey = QFileInfo(outputFile).absoluteFilePath();
  // Uses the absolute PNG path, the same form that is inserted after a successful write.
  if (writtenThisRun->contains(outputKey)) {
    return failure(Error::Kind::Unwritable, outputFile,
                   u"%1: %2 was already written from another file"_s.arg(inputFile, outputFile));
  }
  QFile file(inputFile);
  if (!file.open(QIODevice::ReadOnly)) {
    return failure(Error::Kind::Unreadable, inputFile,
                   u"%1: cannot read: %2"_s.arg(inputFile, file.errorString()), file.errorString());
  }
  // Taken before the first byte is read: a change during the reading shows too.
  const std::optional<FileIdentity> read = IdentityOfOpenFile(file.handle());
  // A bitmap cut off during copying reads without an error, its missing rows black.
  if (const auto shortfall = BitmapShortfall(file.peek(kBitmapHeaderBytes), file.size())) {
    return failure(Error::Kind::Invalid, inputFile, u"%1: %2"_s.arg(inputFile, *shortfall));
  }
  // The header check used peek, which leaves the bytes unread, so the reader starts at the file's
  // first byte. A file shorter than kBitmapHeaderBytes simply passes that check.
  QImageReader reader(&file);
  // The picture is converted in its stored orientation; no orientation metadata is applied.
  reader.setAutoTransform(false);
  const QImage image = reader.read();
  // UnknownError is also the reader's state when nothing went wrong, so any other value counts as
  // a failure, even alongside a non-null image.
  if (image.isNull() || reader.error() != QImageReader::UnknownError) {
    return failure(Error::Kind::Invalid, inputFile,
                   u"%1: cannot read the image: %2"_s.arg(inputFile, reader.errorString()),
                   reader.errorString());
  }
  file.close();
  // The hook runs once the input is fully read and closed, before conversion and writing.
  if (afterReading) afterReading();
  const QImage converted = PrepareImage(image, options);

  // WriteImageFile's own message is replaced; only its reason is kept.
  if (const Result<> written = WriteImageFile(converted, outputFile, "png"); !written) {
    const QString reason = QString::fromStdString(written.error().reason);
    return failure(Error::Kind::Unwritable, outputFile,
                   u"%1: cannot write: %2"_s.arg(outputFile, reason), reason);
  }
  // Recorded only after a successful write, so a failed write does not block a later input with
  // the same PNG name.
  writtenThisRun->insert(outputKey);

  // Deleting the input is safe only once the PNG on disk is known to hold the same picture.
  QImageReader check(outputFile, "png");
  // The read-back happens with or without -D; a mismatch fails the file even when nothing is to be
  // deleted.
  const QImage written = check.read();
  // Premultiplied ARGB32 makes the indexed and decoded images comparable pixel by pixel. It also
  // turns every fully transparent pixel into zero, so the RGB stored under alpha 0 does not count.
  const auto comparable = [](const QImage& i) {
    return i.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  if (written.isNull() || comparable(written) != comparable(converted)) {
    return failure(Error::Kind::Unwritable, outputFile,
                   u"%1: the written file does not read back as written"_s.arg(outputFile));
  }
  // When the input is the PNG itself (input "a.png"), deleting it would delete the result, so it
  // is kept.
  if (options.deleteInput && !SameFile(inputFile, outputFile)) {
    // The name may hold another file by now (the window's next screenshot of the same day), or
    // the file may have been written again: its picture is not the PNG's, so it stays.
    const std::optional<FileIdentity> now = IdentityOfName(inputFile);
    if (!now) return {};  // gone already: nothing of it to keep or delete
    // If no identity could be taken when the file was opened, any identity found now differs, and
    // the input is kept.
    if (now != read) {
      return failure(Error::Kind::Invalid, inputFile,
                     u"%1: kept: the file was replaced or changed while it was converted; %2 "
                     u"holds the picture as it was read"_s.arg(inputFile, outputFile));
    }
    QFile input(inputFile);
    if (!input.remove()) {
      return failure(Error::Kind::Unwritable, inputFile,
                     u"%1: converted, but cannot delete: %2"_s.arg(inputFile, input.errorString()),
                     input.errorString());
    }
  }
  return {};
}

// Returns 0 when every file converted and all output was written, kUsageExitCode for bad
// arguments, and kFailureExitCode otherwise.
int RunConverter(const QStringList& arguments) {
  QString error;
  const std::optional<ConverterOptions> options = ParseConverterArguments(arguments, &error);
  if (!options) {
    // The reason comes first, then the usage line.
    PrintLine(stderr, u"nconvert: "_s + error);
    PrintLine(stderr, ConverterUsage());
    return kUsageExitCode;
  }
  if (options->help || options->version) {
    const bool printed =
        PrintLine(stdout, options->help ? ConverterHelp()
                                        : u"nconvert "_s + QString::fromLatin1(kVersion)) &&
        std::fflush(stdout) == 0;
    return printed ? 0 : kFailureExitCode;
  }
  int status = 0;
  // Shared across all files, so two inputs that map to one PNG name are caught.
  QSet<QString> written;
  bool outputFailed = false;
  for (const QString& file : DistinctFiles(options->files)) {
    // A failing file sets the failure status, but the remaining files are still converted.
    if (const Result<> converted = ConvertFile(file, *options, &written); !converted) {
      PrintLine(stderr, u"nconvert: "_s + QString::fromStdString(converted.error().message));
      status = kFailureExitCode;
    } else if (!options->quiet && !outputFailed) {
      // After one failed progress line no more are tried; the failure is reported once, after the
      // loop.
      outputFailed = !PrintLine(stdout, u"%1 -> %2"_s.arg(file, PngFileName(file)));
    }
  }
  // Progress that could not be written is a failure too, as for any other output.
  if (outputFailed || std::fflush(stdout) != 0) {
    PrintLine(stderr, u"nconvert: cannot write the progress lines: %1"_s.arg(
                          QString::fromLocal8Bit(std::strerror(errno))));
    status = kFailureExitCode;
  }
  return status;
}

}  // namespace brx1
