// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "export/nconvert/bitmap_header.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

namespace brx1 {
namespace {

QByteArray Bitmap(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "BMP"));
  return bytes;
}

// Whole bitmaps of several row paddings and depths pass; one byte less of pixel data does not.
TEST(BitmapShortfall, CompleteFilesPassAndCutOnesAreNamed) {
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888,
                                      QImage::Format_Indexed8, QImage::Format_Mono}) {
    for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(37, 11)}) {
      QImage image(size, format);
      if (format == QImage::Format_Indexed8) image.setColorTable({qRgb(0, 0, 0), qRgb(9, 9, 9)});
      if (format == QImage::Format_Mono) image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
      image.fill(0);
      const QByteArray bytes = Bitmap(image);
      SCOPED_TRACE(testing::Message() << format << " " << size.width() << "x" << size.height());
      EXPECT_FALSE(BitmapShortfall(bytes, bytes.size()).has_value());
      const auto cut = BitmapShortfall(bytes, bytes.size() - 1);
      ASSERT_TRUE(cut.has_value());
      EXPECT_TRUE(cut->contains("cut off"));
    }
  }
}

TEST(BitmapShortfall, OtherFilesAndImpossibleHeaders) {
  EXPECT_FALSE(BitmapShortfall("\x89PNG\r\n\x1a\n", 8).has_value());
  EXPECT_FALSE(BitmapShortfall("BM", 2).has_value());  // too short to tell: the reader decides
  QByteArray huge = Bitmap(QImage(2, 2, QImage::Format_RGB32));
  // 2^31 - 1 rows of 2^31 - 1 pixels of 32 bits: more than any file holds.
  for (int at : {18, 22}) {
    huge[at] = '\xFF', huge[at + 1] = '\xFF', huge[at + 2] = '\xFF', huge[at + 3] = '\x7F';
  }
  huge[28] = 32;
  EXPECT_TRUE(BitmapShortfall(huge, huge.size()).has_value());
}

}  // namespace
}  // namespace brx1
