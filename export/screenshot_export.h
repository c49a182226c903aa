// The screenshot export behind the button "S": saves the window's picture as a dated BMP file and
// starts the converter `nconvert`, which turns it into a PNG beside it and deletes the BMP.
//
// No widgets here: the window grabs its client area into an image, calls SaveScreenshot() and
// shows what comes back. A typical click handler:
//
//   brx1::ScreenshotJob job;
//   job.imagePath = settings.imagePath;
//   job.date = QDate::currentDate();
//   job.converterProgram = brx1::FindConverter(QCoreApplication::applicationDirPath());
//   const brx1::ScreenshotResult result = brx1::SaveScreenshot(picture2, job);
//   for (const QString& text : result.statusTexts) Label1->setText(text);
//   if (result.message) {
//     QMessageBox box(result.message->icon == brx1::ScreenshotMessage::Icon::Information
//                         ? QMessageBox::Information : QMessageBox::Warning,
//                     result.message->title, result.message->text, QMessageBox::Ok, this);
//     box.exec();
//   }
//
// The status texts and the message come in the order the user is to see them: the message box
// appears while the status line shows the last status text.
#pragma once

#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace brx1 {

// Starts `program` with `arguments`, each one argument as it is (no shell), without waiting for
// it. Returns whether it could be started.
using ProgramStarter = std::function<bool(const QString& program, const QStringList& arguments)>;

// The starter of the running program: QProcess::startDetached.
bool StartProgramDetached(const QString& program, const QStringList& arguments);

// `imagePath` + "brx1_" + the date as DDMMYYYY + ".bmp". No separator is added.
QString ScreenshotFileName(const QString& imagePath, QDate date);

// The name the status line gives the converted file: every "bmp" (case-sensitive) becomes "png",
// in the folder names too. The converter itself writes the file's base name + ".png".
QString ConvertedFileName(const QString& bitmapFile);

// The converter's arguments for a bitmap: "-out png -transpcolor 240 240 240 -colors 256 -quiet
// -D" and the file. A relative name that begins with "-" gets "./" in front, so that the
// converter cannot take it for an option.
QStringList ConverterArguments(const QString& bitmapFile);

// The converter "nconvert": in `programFolder` if an executable file of that name is there,
// otherwise the first one on PATH. Empty when there is none.
QString FindConverter(const QString& programFolder);

// Writes `image` as a BMP file. The file is replaced only once the whole image was written, so a
// failed save leaves an older file as it was. On failure returns false and sets `reason`.
bool SaveBitmap(const QImage& image, const QString& fileName, QString* reason);

struct ScreenshotJob {
  QString imagePath;         // prefix of the file name, from the settings
  QDate date;                // the day the file is named after, normally today
  QString converterProgram;  // from FindConverter(); empty when there is none
  ProgramStarter startProgram = StartProgramDetached;
};

// A message box for the user, with one OK button.
struct ScreenshotMessage {
  enum class Icon { Information, Warning };
  Icon icon = Icon::Information;
  QString title;
  QString text;
};

struct ScreenshotResult {
  QString bitmapFile;        // the file that was (or was to be) written
  bool bitmapSaved = false;  // the BMP exists with the image
  bool converterStarted = false;
  QStringList statusTexts;  // for the status line (Label1), in order; the last one stays
  std::optional<ScreenshotMessage> message;  // shown after the status texts
};

// Saves `clientArea` (the window's picture, Picture2) under ScreenshotFileName() and starts the
// converter on it. The outcomes:
//   - saved and converter started: "<bmp> saved", then "<ConvertedFileName> converted and saved";
//   - saved, converter missing or not startable: "<bmp> saved" and the information box
//     "nconvert.exe not found" titled "Error"; the BMP stays;
//   - not saved: "Writing <bmp> failed" and the warning box "Cannot write <bmp>: <reason>" titled
//     "Error"; the converter is not started.
// Whether the converter then succeeds is not checked.
ScreenshotResult SaveScreenshot(const QImage& clientArea, const ScreenshotJob& job);

}  // namespace brx1
