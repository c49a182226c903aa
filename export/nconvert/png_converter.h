// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The converter behind `nconvert`: turns images (the program's screenshots are BMP files) into PNG
// files beside them, optionally with one colour made transparent and the colours reduced to a
// palette.
//
//   nconvert [-out png] [-transpcolor R G B] [-colors N] [-quiet] [-D] [--] file...
//   nconvert --help | --version
//
// Options come in any order before the first file; "--" ends them, so a file may begin with "-".
// For every file the PNG gets the file's name with its last extension replaced by ".png" and
// replaces an older one only once it is complete. A file named twice (also as "./shot.bmp") is
// converted once. With -D the input is deleted after its PNG was written and read back intact,
// and only when the name still holds the file that was read: a bitmap that was replaced or
// changed meanwhile (another screenshot of the same day) is kept, with a message. On any failure
// the input stays.
#pragma once

#include <QtGui/qrgb.h>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "core/error.h"

namespace brx1 {

struct ConverterOptions {
  std::optional<QRgb> transparentColor;  // pixels of this colour become fully transparent
  int maxColors = 0;                     // 0: keep every colour; 2 to 256: an indexed PNG
  bool quiet = false;                    // no progress lines; errors are always reported
  bool deleteInput = false;
  bool help = false;     // --help: print the usage and what the options do, convert nothing
  bool version = false;  // --version
  QStringList files;
};

inline constexpr int kUsageExitCode = 2;
inline constexpr int kFailureExitCode = 1;

QString ConverterUsage();
// The usage followed by what each option does (--help).
QString ConverterHelp();

// What tells a file apart from another that later took its name, or from itself once changed.
struct FileIdentity {
  quint64 device = 0;
  quint64 inode = 0;
  qint64 size = 0;
  qint64 modifiedNs = 0;  // modification time, nanoseconds since 1970
  bool operator==(const FileIdentity&) const = default;
};
// The identity of an open file, and of the file a name holds now (nothing when there is none).
std::optional<FileIdentity> IdentityOfOpenFile(int fd);
std::optional<FileIdentity> IdentityOfName(const QString& fileName);

// Parses the arguments after the program name. Returns nothing and sets `error` to a one-line
// reason when they are not a valid command (an unknown option, a bad value, no file).
std::optional<ConverterOptions> ParseConverterArguments(const QStringList& arguments,
                                                        QString* error);

// Where the PNG of `inputFile` goes: the same folder and name, the last extension made ".png".
QString PngFileName(const QString& inputFile);

// `image` with the transparent colour applied and, when `maxColors` is set, reduced to an indexed
// image of at most that many colours, the transparent entry included. Pixels that are only partly
// transparent are made opaque in an indexed image; fully transparent ones share one entry.
QImage PrepareImage(const QImage& image, const ConverterOptions& options);

// The files of the command, each once: a later name for the same file that gives the same PNG
// ("shot.bmp ./shot.bmp") is left out.
QStringList DistinctFiles(const QStringList& files);

// Converts one file as the options say. `writtenThisRun` holds the PNG files the run wrote so far
// (absolute paths); an input whose PNG is among them fails, and a written PNG is added. On failure
// the error's message is the one line the converter prints, and the input stays. `afterReading`,
// when given, runs once the input was read and before its PNG is written (tests change the input
// there).
Result<> ConvertFile(const QString& inputFile, const ConverterOptions& options,
                     QSet<QString>* writtenThisRun, const std::function<void()>& afterReading = {});

// The whole command: parses, converts every file, reports on the given streams. Returns the exit
// status: 0 when every file was converted, kFailureExitCode when one failed, kUsageExitCode for a
// command that is not valid.
int RunConverter(const QStringList& arguments);

}  // namespace brx1
