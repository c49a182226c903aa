// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Writing a picture file whole or not at all, for the screenshot and the converter alike.
#pragma once

#include <QImage>
#include <QString>

namespace brx1 {

// Writes `image` to `fileName` in `format` ("bmp", "png"). The file is replaced only once the
// whole image was written, so a failed write leaves an older file as it was. On failure returns
// false and sets `reason`.
bool WriteImageFile(const QImage& image, const QString& fileName, const char* format,
                    QString* reason);

}  // namespace brx1
