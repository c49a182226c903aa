#include "export/screenshot_export.h"

#include "export/image_file.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace brx1 {
namespace {

const QString kConverterName = u"nconvert"_s;

}  // namespace

bool StartProgramDetached(const QString& program, const QStringList& arguments) {
  if (program.isEmpty()) return false;
  return QProcess::startDetached(program, arguments);
}

QString ScreenshotFileName(const QString& imagePath, QDate date) {
  return imagePath + u"brx1_"_s + date.toString(u"ddMMyyyy") + u".bmp"_s;
}

QString ConvertedFileName(const QString& bitmapFile) {
  return QString(bitmapFile).replace(u"bmp"_s, u"png"_s, Qt::CaseSensitive);
}

QStringList ConverterArguments(const QString& bitmapFile) {
  const QString file = bitmapFile.startsWith(u'-') ? u"./"_s + bitmapFile : bitmapFile;
  return {u"-out"_s,    u"png"_s, u"-transpcolor"_s, u"240"_s, u"240"_s, u"240"_s,
          u"-colors"_s, u"256"_s, u"-quiet"_s,       u"-D"_s,  file};
}

QString FindConverter(const QString& programFolder) {
  const QFileInfo beside(QDir(programFolder).filePath(kConverterName));
  if (beside.isFile() && beside.isExecutable()) return beside.absoluteFilePath();
  return QStandardPaths::findExecutable(kConverterName);
}

bool SaveBitmap(const QImage& image, const QString& fileName, QString* reason) {
  if (image.isNull()) {
    *reason = u"the image is empty"_s;
    return false;
  }
  return WriteImageFile(image, fileName, "bmp", reason);
}

ScreenshotResult SaveScreenshot(const QImage& clientArea, const ScreenshotJob& job) {
  ScreenshotResult result;
  result.bitmapFile = ScreenshotFileName(job.imagePath, job.date);

  QString reason;
  if (!SaveBitmap(clientArea, result.bitmapFile, &reason)) {
    // Worded without " saved", so that no text suggests a file that does not exist.
    result.statusTexts << u"Writing "_s + result.bitmapFile + u" failed"_s;
    result.message = ScreenshotMessage{ScreenshotMessage::Icon::Warning, u"Error"_s,
                                       u"Cannot write "_s + result.bitmapFile + u": "_s + reason};
    return result;
  }
  result.bitmapSaved = true;
  result.statusTexts << result.bitmapFile + u" saved"_s;

  const ProgramStarter& start = job.startProgram ? job.startProgram : StartProgramDetached;
  if (job.converterProgram.isEmpty() ||
      !start(job.converterProgram, ConverterArguments(result.bitmapFile))) {
    result.message = ScreenshotMessage{ScreenshotMessage::Icon::Information, u"Error"_s,
                                       u"nconvert.exe not found"_s};
    return result;
  }
  result.converterStarted = true;
  result.statusTexts << ConvertedFileName(result.bitmapFile) + u" converted and saved"_s;
  return result;
}

}  // namespace brx1
