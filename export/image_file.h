// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Writing a picture file whole or not at all, for the screenshot and the converter alike.
#pragma once

#include <QImage>
#include <QString>

#include "core/error.h"

namespace brx1 {

// Writes `image` to `fileName` in `format` ("bmp", "png"). The file is replaced only once the
// whole image was written, so a failed write leaves an older file as it was. The error reads
// "cannot write <file>: <reason>"; callers that say it otherwise use its reason.
Result<> WriteImageFile(const QImage& image, const QString& fileName, const char* format);

}  // namespace brx1
