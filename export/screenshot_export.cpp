// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "export/screenshot_export.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "export/image_file.h"

using namespace Qt::Literals::StringLiterals;

namespace brx1 {
namespace {

const QString kConverterName = u"nconvert"_s;
// Where an installed program keeps its internal helpers, relative to its own folder.
const QString kInstalledHelperFolder = u"../libexec/brx1-decoder"_s;
constexpr int kStartTimeoutMs = 10'000;
constexpr int kExitWaitMs = 5'000;

// A folder that carries the converter's name, or a file without execute permission, is passed
// over, so the search goes on to the next candidate.
bool IsExecutableFile(const QString& path) {
  const QFileInfo file(path);
  return file.isFile() && file.isExecutable();
}

}  // namespace

QString ScreenshotFileName(const QString& imagePath, QDate date) {
  return imagePath + u"brx1_"_s + date.toString(u"ddMMyyyy") + u".bmp"_s;
}

// nameStart is the index just past the last '/', or 0 when there is none. A dot counts only when
// it lies after that index, so "shots.d/shot" gives "shots.d/shot.png". A leading dot counts
// neither: ".bmp" gives ".bmp.png".
QString ConvertedFileName(const QString& bitmapFile) {
  const qsizetype nameStart = bitmapFile.lastIndexOf(u'/') + 1;
  const qsizetype dot = bitmapFile.lastIndexOf(u'.');
  return (dot > nameStart ? bitmapFile.left(dot) : bitmapFile) + u".png"_s;
}

QStringList ConverterArguments(const QString& bitmapFile) {
  // An absolute name begins with '/', so only a relative name can begin with '-'.
  const QString file = bitmapFile.startsWith(u'-') ? u"./"_s + bitmapFile : bitmapFile;
  return {u"-out"_s,    u"png"_s, u"-transpcolor"_s, u"240"_s, u"240"_s, u"240"_s,
          u"-colors"_s, u"256"_s, u"-quiet"_s,       u"-D"_s,  file};
}

QString FindConverter(const QString& programFolder) {
  const QDir folder(programFolder);
  // The candidates are tried in this order, and the first one that qualifies is the one returned.
  for (const QString& candidate :
       {folder.filePath(kConverterName),
        folder.filePath(kInstalledHelperFolder + u'/' + kConverterName)}) {
    // A relative `programFolder` yields relative candidates, which are skipped here, so the
    // current folder never picks the converter.
    if (QDir::isAbsolutePath(candidate) && IsExecutableFile(candidate))
      return QDir::cleanPath(candidate);
  }
  // Relative PATH entries are dropped for the same reason.
  QStringList searchPath;
  for (const QString& entry : qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(entry)) searchPath << entry;
  // findExecutable searches the system PATH when it is given an empty list, which would bring
  // relative entries back. So an empty list ends the search here instead.
  if (searchPath.isEmpty()) return {};
  return QStandardPaths::findExecutable(kConverterName, searchPath);
}

Result<> SaveBitmap(const QImage& image, const QString& fileName) {
  // A null image is refused before anything is written, so an older file of that name stays as it
  // was.
  if (image.isNull())
    return Error{Error::Kind::Invalid,
                 fileName.toStdString(),
                 {},
                 "the image is empty",
                 "cannot write " + fileName.toStdString() + ": the image is empty"};
  return WriteImageFile(image, fileName, "bmp");
}

ScreenshotMessage ConverterNotFoundMessage() {
  return {ScreenshotMessage::Icon::Information, u"Error"_s, u"nconvert.exe not found"_s};
}

Result<QString> SaveScreenshotBitmap(const QImage& clientArea, const QString& imagePath,
                                     bool imagePathDecodable, QDate date) {
  const QString bitmapFile = ScreenshotFileName(imagePath, date);
  Error failure;
  if (!imagePathDecodable) {
    failure = {Error::Kind::Invalid,
               bitmapFile.toStdString(),
               {},
               "IMAGE_PATH in conf.ini holds bytes that are not UTF-8",
               {}};
  } else if (Result<> saved = SaveBitmap(clientArea, bitmapFile)) {
    return bitmapFile;
  } else {
    failure = saved.error();
  }
  // Any message from SaveBitmap is replaced, so every warning has one form: a null image gives
  // "Cannot write <bmp>: the image is empty".
  failure.message = (u"Cannot write "_s + bitmapFile + u": "_s).toStdString() + failure.reason;
  return failure;
}

QString BitmapStatusText(const Result<QString>& saved) {
  // Worded without " saved", so that no text suggests a file that does not exist.
  return saved ? *saved + u" saved"_s
               : u"Writing "_s + QString::fromStdString(saved.error().path) + u" failed"_s;
}

ScreenshotMessage BitmapFailedMessage(const Error& error) {
  return {ScreenshotMessage::Icon::Warning, u"Error"_s, QString::fromStdString(error.message)};
}

ScreenshotConversion::ScreenshotConversion(QObject* parent) : QObject(parent) {
  // The converter writes nothing worth showing with -quiet; its errors name the file, which the
  // status line names too.
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.setStandardOutputFile(QProcess::nullDevice());
  connect(&process_, &QProcess::finished, this, &ScreenshotConversion::onFinished);
}

ScreenshotConversion::~ScreenshotConversion() {
  if (!isRunning()) return;
  // Quitting right after a click: let the converter finish rather than leave a half-made PNG.
  process_.disconnect(this);
  // The converter gets up to kExitWaitMs to finish. It is then killed, and the second wait reaps
  // it before process_ is destroyed, so the whole stop takes at most twice kExitWaitMs.
  if (!process_.waitForFinished(kExitWaitMs)) process_.kill();
  process_.waitForFinished(kExitWaitMs);
}

bool ScreenshotConversion::start(const QString& converterProgram, const QString& bitmapFile) {
  // A second start is refused while one is running, since it would overwrite bitmapFile_, which
  // the pending onFinished still reads.
  if (converterProgram.isEmpty() || isRunning()) return false;
  bitmapFile_ = bitmapFile;
  process_.start(converterProgram, ConverterArguments(bitmapFile));
  // Waits only until the program runs (or fails to): a fork and an exec, not the conversion.
  if (process_.waitForStarted(kStartTimeoutMs)) return true;
  // After the timeout the process is killed, so one that starts late is not left running
  // unwatched.
  process_.kill();
  return false;
}

bool ScreenshotConversion::isRunning() const {
  // The Starting state counts as running too.
  return process_.state() != QProcess::NotRunning;
}

QString ScreenshotConversion::runningText(const QString& bitmapFile) {
  return bitmapFile + u" saved, converting\u2026"_s;
}

void ScreenshotConversion::onFinished(int exitCode, QProcess::ExitStatus status) {
  const QString png = ConvertedFileName(bitmapFile_);
  // A crash or a nonzero exit code fails. So does a zero exit code with no PNG to be found.
  const bool converted = status == QProcess::NormalExit && exitCode == 0 && QFileInfo(png).isFile();
  emit finished(converted, converted ? png + u" converted and saved"_s
                                     : u"Converting "_s + bitmapFile_ + u" failed"_s);
}

}  // namespace brx1
