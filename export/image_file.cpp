// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "export/image_file.h"

#include <QImageWriter>
#include <QSaveFile>

namespace brx1 {

bool WriteImageFile(const QImage& image, const QString& fileName, const char* format,
                    QString* reason) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    *reason = file.errorString();
    return false;
  }
  QImageWriter writer(&file, format);
  if (!writer.write(image)) {
    *reason = writer.errorString();
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    *reason = file.errorString();
    return false;
  }
  return true;
}

}  // namespace brx1
