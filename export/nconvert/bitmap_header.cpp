// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "export/nconvert/bitmap_header.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace brx1 {
namespace {

// Little-endian fields of the headers.
std::uint32_t U32(QByteArrayView bytes, qsizetype at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

std::uint16_t U16(QByteArrayView bytes, qsizetype at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// Compressions whose pixel data is plain rows of whole 32-bit words.
bool HasPlainRows(std::uint32_t compression) {
  constexpr std::uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
  return compression == kRgb || compression == kBitFields || compression == kAlphaBitFields;
}

}  // namespace

std::optional<QString> BitmapShortfall(QByteArrayView start, qint64 fileSize) {
  constexpr qsizetype kFileHeader = 14;
  constexpr std::uint32_t kCoreHeader = 12;  // the oldest information header, 16-bit sizes
  if (start.size() < kFileHeader + 4 || !start.startsWith("BM") || fileSize < 0) return {};
  const std::uint64_t dataOffset = U32(start, 10);
  const std::uint32_t infoSize = U32(start, kFileHeader);

  std::uint64_t width = 0, height = 0, bitsPerPixel = 0, declaredBytes = 0;
  std::uint32_t compression = 0;
  if (infoSize == kCoreHeader && start.size() >= kFileHeader + 12) {
    width = U16(start, kFileHeader + 4);
    height = U16(start, kFileHeader + 6);
    bitsPerPixel = U16(start, kFileHeader + 10);
  } else if (infoSize >= 40 && start.size() >= kBitmapHeaderBytes) {
    const auto signedWidth = static_cast<std::int32_t>(U32(start, kFileHeader + 4));
    const auto signedHeight = static_cast<std::int32_t>(U32(start, kFileHeader + 8));
    // A negative height means rows stored top down; the count of rows is its magnitude.
    width = signedWidth < 0 ? 0 : static_cast<std::uint64_t>(signedWidth);
    height = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(signedHeight)));
    bitsPerPixel = U16(start, kFileHeader + 14);
    compression = U32(start, kFileHeader + 16);
    declaredBytes = U32(start, kFileHeader + 20);
  } else {
    return {};
  }

  std::uint64_t pixelBytes = declaredBytes;
  if (HasPlainRows(compression)) {
    // Each row is padded to whole 32-bit words.
    const std::uint64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    if (rowBytes != 0 &&
        height > (std::numeric_limits<std::uint64_t>::max() - dataOffset) / rowBytes)
      return u"the headers declare more pixel data than any file can hold"_s;
    pixelBytes = rowBytes * height;
  }
  // Compressed data without a declared size cannot be checked here; the image reader decides.
  const std::uint64_t needed = dataOffset + pixelBytes;
  if (needed > static_cast<std::uint64_t>(fileSize))
    return u"the file is cut off: its headers declare %1 bytes, it has %2"_s.arg(needed).arg(
        fileSize);
  return {};
}

}  // namespace brx1
