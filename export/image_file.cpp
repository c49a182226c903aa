// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "export/image_file.h"

#include <QImageWriter>
#include <QSaveFile>

namespace brx1 {

Result<> WriteImageFile(const QImage& image, const QString& fileName, const char* format) {
  const auto failure = [&fileName](const QString& reason) {
    return Error{Error::Kind::Unwritable,
                 fileName.toStdString(),
                 {},
                 reason.toStdString(),
                 QStringLiteral("cannot write %1: %2").arg(fileName, reason).toStdString()};
  };
  // QSaveFile writes to a temporary file and puts it in place of fileName only on commit, so every
  // return before commit leaves the target as it was.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return failure(file.errorString());
  QImageWriter writer(&file, format);
  if (!writer.write(image)) {
    // Marks the save as cancelled, so the temporary file is discarded rather than committed.
    file.cancelWriting();
    return failure(writer.errorString());
  }
  if (!file.commit()) return failure(file.errorString());
  return {};
}

}  // namespace brx1
