// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// ParseConverterArguments on argument lists (the input split at line feeds) against a plain
// restatement of the command line, and the documented ranges of every accepted option.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "export/nconvert/png_converter.h"
#include "fuzz_check.h"

namespace {

using brx1::ConverterOptions;

// Reads arguments[i] as an integer in [lowest, highest]; a missing index, a non-number or a value
// out of range all give nullopt.
std::optional<int> Number(const QStringList& arguments, qsizetype i, int lowest, int highest) {
  if (i >= arguments.size()) return std::nullopt;
  bool ok = false;
  const int value = arguments[i].toInt(&ok);
  if (!ok || value < lowest || value > highest) return std::nullopt;
  return value;
}

// Restates the command line: options come first, and "--" or the first argument that is empty,
// lacks a leading '-' or is a lone "-" ends them. Everything after that is a file, and at least
// one file is required.
std::optional<ConverterOptions> Reference(const QStringList& arguments) {
  ConverterOptions options;
  qsizetype i = 0;
  while (i < arguments.size()) {
    const QString& a = arguments[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.isEmpty() || a[0] != '-' || a == "-") break;
    if (a == "-out") {
      // "-out" needs a following "png", in any case; any other format rejects the whole list.
      if (i + 1 >= arguments.size() || arguments[i + 1].toLower() != "png") return std::nullopt;
      i += 2;
    } else if (a == "-transpcolor") {
      const auto red = Number(arguments, i + 1, 0, 255);
      const auto green = Number(arguments, i + 2, 0, 255);
      const auto blue = Number(arguments, i + 3, 0, 255);
      if (!red || !green || !blue) return std::nullopt;
      options.transparentColor = qRgb(*red, *green, *blue);
      i += 4;
    } else if (a == "-colors") {
      const auto colors = Number(arguments, i + 1, 2, 256);
      if (!colors) return std::nullopt;
      options.maxColors = *colors;
      i += 2;
    } else if (a == "-quiet") {
      options.quiet = true;
      ++i;
    } else if (a == "-D") {
      options.deleteInput = true;
      ++i;
    } else {
      // An unknown option rejects the list instead of being taken as a file.
      return std::nullopt;
    }
  }
  options.files = arguments.mid(i);
  if (options.files.isEmpty()) return std::nullopt;
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QStringList arguments;
  // Zero bytes give an empty list rather than a single empty argument, which is what splitting an
  // empty array would yield.
  if (size != 0) {
    for (const QByteArray& argument :
         QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split('\n'))
      arguments << QString::fromUtf8(argument);
  }
  QString error;
  const std::optional<ConverterOptions> parsed = brx1::ParseConverterArguments(arguments, &error);
  const std::optional<ConverterOptions> expected = Reference(arguments);
  FUZZ_CHECK(parsed.has_value() == expected.has_value());
  if (!parsed) {
    // A rejected list must always come with an error text.
    FUZZ_CHECK(!error.isEmpty());
    return 0;
  }
  FUZZ_CHECK(parsed->transparentColor == expected->transparentColor);
  FUZZ_CHECK(parsed->maxColors == expected->maxColors);
  FUZZ_CHECK(parsed->quiet == expected->quiet);
  FUZZ_CHECK(parsed->deleteInput == expected->deleteInput);
  FUZZ_CHECK(parsed->files == expected->files);

  // The documented ranges, whatever the reference says.
  FUZZ_CHECK(parsed->maxColors == 0 || (parsed->maxColors >= 2 && parsed->maxColors <= 256));
  // qRgb always sets alpha to 255, so a parsed transparent colour must be opaque.
  FUZZ_CHECK(!parsed->transparentColor || qAlpha(*parsed->transparentColor) == 255);
  FUZZ_CHECK(!parsed->files.isEmpty());
  // The files are the end of the list; one that looks like an option comes only after "--".
  const qsizetype first = arguments.size() - parsed->files.size();
  FUZZ_CHECK(arguments.mid(first) == parsed->files);
  const QString& firstFile = parsed->files.front();
  // A lone "-" counts as a file name, not as an option, so it may appear without "--".
  if (firstFile.startsWith('-') && firstFile != "-")
    FUZZ_CHECK(first > 0 && arguments[first - 1] == "--");
  return 0;
}
