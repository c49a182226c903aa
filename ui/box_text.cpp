// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/box_text.h"

#include "decode/utf8.h"

namespace brx1::ui {
namespace {

// Characters the document would turn into a line end of its own.
bool EndsADocumentLine(char32_t c) {
  // DisplayText replaces each of these three code points with U+FFFD, so decoded text can never
  // add a line to the box that the bytes do not have.
  return c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// Callers pass a length of 2 to 4. The mask keeps the lead byte's payload bits, for example 0x1F
// for a length of 2, and each following byte adds its low six bits. For C3 A9, 0xC3 & 0x1F gives
// 3, and (3 << 6) | 0x29 gives 0xE9. Continuation bits are not checked here.
char32_t DecodeSequence(const unsigned char* p, std::size_t length) {
  char32_t c = p[0] & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (p[i] & 0x3F);
  return c;
}

}  // namespace

QString DisplayText(QByteArrayView bytes) {
  QString text;
  // No byte gives more than one UTF-16 unit: a four-byte sequence gives two, and CRLF gives one.
  text.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto size = static_cast<std::size_t>(bytes.size());
  for (std::size_t i = 0; i < size;) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      // CR and CRLF both become one '\n'. A bare LF passes through unchanged as an ASCII
      // character.
      if (b == '\r') {
        text.append(u'\n');
        i += (i + 1 < size && p[i + 1] == '\n') ? 2 : 1;
      } else {
        text.append(QChar(b));
        ++i;
      }
      continue;
    }
    const std::size_t length = Utf8SequenceLength(p + i, size - i);
    // A length of 1 for a byte of 0x80 or above marks a byte that cannot be decoded. It shows as
    // U+FFFD and uses up only that byte.
    const char32_t c = length == 1 ? char32_t{0xFFFD} : DecodeSequence(p + i, length);
    if (EndsADocumentLine(c)) {
      text.append(QChar(0xFFFD));
    } else if (c > 0xFFFF) {
      const char16_t pair[2] = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
      text.append(QStringView(pair, 2));
    } else {
      text.append(QChar(static_cast<char16_t>(c)));
    }
    i += length;
  }
  return text;
}

// This counts DisplayText's UTF-16 units from `from` and returns the bytes they span. CRLF counts
// as one unit and a four-byte sequence as two. The count stops at the end of the bytes.
qsizetype BytesOfUnits(QByteArrayView bytes, qsizetype from, qsizetype units) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto size = static_cast<std::size_t>(bytes.size());
  auto i = static_cast<std::size_t>(from);
  for (qsizetype done = 0; done < units && i < size; ++done) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      i += (b == '\r' && i + 1 < size && p[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(p + i, size - i);
    // If only one unit is left when a four-byte sequence comes, that sequence is counted once but
    // its four bytes are all taken, so the span never ends inside a character.
    if (length == 4 && done + 1 < units) ++done;  // two units: a surrogate pair
    i += length;
  }
  return static_cast<qsizetype>(i) - from;
}

// This pushes the offset just past each LF, each bare CR and each CRLF, shifted by `base`. For
// "a\r\nb\nc" with a base of 10, it pushes 13 and then 15.
void AppendLineStarts(QByteArrayView bytes, qsizetype base, std::vector<qsizetype>& starts) {
  const qsizetype size = bytes.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char b = bytes[i];
    if (b == '\n') {
      starts.push_back(base + i + 1);
    } else if (b == '\r') {
      if (i + 1 < size && bytes[i + 1] == '\n') ++i;
      starts.push_back(base + i + 1);
    }
  }
}

}  // namespace brx1::ui
