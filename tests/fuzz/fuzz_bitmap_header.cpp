// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// BitmapShortfall on arbitrary header bytes and file sizes: it never reads past what it is given,
// and a file that grows never becomes short. Then, on a bitmap written by Qt with dimensions from
// the input: the whole file passes and the same file one byte shorter does not.
#include <QBuffer>
#include <QImage>

#include <cstdint>
#include <cstring>

#include "export/nconvert/bitmap_header.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::uint32_t sizeSeed;
  std::memcpy(&sizeSeed, data, 4);
  const QByteArrayView header(data + 4, static_cast<qsizetype>(size - 4));
  const qint64 fileSize = sizeSeed;
  if (brx1::BitmapShortfall(header, fileSize + 1))
    FUZZ_CHECK(brx1::BitmapShortfall(header, fileSize));

  const int width = 1 + data[4] % 64;
  const int height = 1 + data[5] % 64;
  static constexpr QImage::Format kFormats[] = {QImage::Format_RGB32, QImage::Format_RGB888,
                                                QImage::Format_Indexed8, QImage::Format_Mono};
  QImage image(width, height, kFormats[data[6] % 4]);
  if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono)
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  image.fill(0);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  FUZZ_CHECK(image.save(&buffer, "BMP"));
  FUZZ_CHECK(!brx1::BitmapShortfall(bytes, bytes.size()));
  FUZZ_CHECK(brx1::BitmapShortfall(bytes, bytes.size() - 1));
  return 0;
}
