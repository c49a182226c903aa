// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The screenshot export behind the button "S": saves the window's picture as a dated BMP file and
// has the converter `nconvert` turn it into a PNG beside it, which deletes the BMP once the PNG is
// safe. No widgets here: the window grabs its client area into an image and shows the status
// texts and messages that come back.
//
// A click runs two steps:
//   1. SaveScreenshotBitmap() writes the bitmap: "<bmp> saved", or "Writing <bmp> failed" with a
//      warning "Cannot write <bmp>: <reason>" titled "Error".
//   2. ScreenshotConversion::start() starts the converter without waiting for it. When it cannot
//      be started the window shows ConverterNotFoundMessage() and keeps "<bmp> saved". Otherwise
//      the status reads "<bmp> saved, converting…" until the converter ends, then
//      "<png> converted and saved" when it succeeded and the PNG exists, or
//      "Converting <bmp> failed" (the bitmap stays).
#pragma once

#include <QDate>
#include <QImage>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "core/error.h"

namespace brx1 {

// `imagePath` + "brx1_" + the date as DDMMYYYY + ".bmp". No separator is added.
QString ScreenshotFileName(const QString& imagePath, QDate date);

// The PNG the converter writes for a bitmap: the same name with ".png" for its extension. Only the
// extension changes; a folder named "my bmp shots" stays as it is.
QString ConvertedFileName(const QString& bitmapFile);

// The converter's arguments for a bitmap: "-out png -transpcolor 240 240 240 -colors 256 -quiet
// -D" and the file. A relative name that begins with "-" gets "./" in front, so that the
// converter cannot take it for an option.
QStringList ConverterArguments(const QString& bitmapFile);

// The converter "nconvert": an executable file of that name in `programFolder`, else in the
// internal-helper folder of an installed program (`programFolder`/../libexec/brx1-decoder), else
// the first on PATH. Relative PATH entries are passed over, so that the folder the program was
// started from never decides. Empty when there is none.
QString FindConverter(const QString& programFolder);

// Writes `image` as a BMP file. The file is replaced only once the whole image was written, so a
// failed save leaves an older file as it was.
Result<> SaveBitmap(const QImage& image, const QString& fileName);

// A message box for the user, with one OK button.
struct ScreenshotMessage {
  enum class Icon { Information, Warning };
  Icon icon = Icon::Information;
  QString title;
  QString text;
};

// The box shown when the converter cannot be started.
ScreenshotMessage ConverterNotFoundMessage();

// Saves `clientArea` (the window's picture) under ScreenshotFileName() and returns that name.
// `imagePathDecodable` false (an IMAGE_PATH of bytes that no file name holds) fails the save
// rather than writing elsewhere. The error's path is the bitmap that was to be written, its
// message the warning "Cannot write <bmp>: <reason>".
Result<QString> SaveScreenshotBitmap(const QImage& clientArea, const QString& imagePath,
                                     bool imagePathDecodable, QDate date);

// The status line after the save: "<bmp> saved", or "Writing <bmp> failed".
QString BitmapStatusText(const Result<QString>& saved);

// The warning shown while "Writing <bmp> failed" is on show: the error's message, titled "Error".
ScreenshotMessage BitmapFailedMessage(const Error& error);

// The converter run of one screenshot, watched without blocking the window.
class ScreenshotConversion : public QObject {
  Q_OBJECT
 public:
  explicit ScreenshotConversion(QObject* parent = nullptr);
  // A conversion still under way is waited for a little, then stopped: its bitmap stays.
  ~ScreenshotConversion() override;

  // Starts `converterProgram` on `bitmapFile`. Returns false, and starts nothing, when there is no
  // converter, it cannot be started, or a conversion is still running.
  bool start(const QString& converterProgram, const QString& bitmapFile);
  bool isRunning() const;

  // "<bmp> saved, converting…".
  static QString runningText(const QString& bitmapFile);

 signals:
  // The converter ended: `converted` when it succeeded and the PNG exists. `statusText` is
  // "<png> converted and saved" or "Converting <bmp> failed".
  void finished(bool converted, const QString& statusText);

 private:
  void onFinished(int exitCode, QProcess::ExitStatus status);

  QProcess process_;
  QString bitmapFile_;
};

}  // namespace brx1
