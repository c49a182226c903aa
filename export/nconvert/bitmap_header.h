// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// How many bytes a Windows bitmap (BMP) says it needs, read from its headers, so that a file cut
// off during copying is recognised: image readers fill the missing rows with black and report no
// error.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace brx1 {

// Bytes of a BMP file's start that the check needs: the file header and the size fields of the
// information header.
inline constexpr qsizetype kBitmapHeaderBytes = 54;

// Why a file whose first bytes are `start` and whose size is `fileSize` cannot hold the pixel data
// its headers declare, or nothing when it can (or when it is no BMP, or declares no size the check
// can use). Reads only `start`; never fails.
std::optional<QString> BitmapShortfall(QByteArrayView start, qint64 fileSize);

}  // namespace brx1
