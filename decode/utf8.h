// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Character boundaries in UTF-8 text as the scanner counts them: a well-formed sequence is one
// character, and every byte that does not begin one is a character of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brx1 {

// Length of a well-formed UTF-8 sequence of 2 to 4 bytes starting at p (p[0] >= 0x80), or 1
// when p[0] does not begin one within the `available` bytes.
inline std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t available) {
  const unsigned char lead = p[0];
  auto continuation = [&](std::size_t i, unsigned char low, unsigned char high) {
    return i < available && p[i] >= low && p[i] <= high;
  };
  // Ranges of the second byte rule out overlong forms, surrogates and values past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(1, 0x80, 0xBF) ? 2 : 1;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return continuation(1, low, high) && continuation(2, 0x80, 0xBF) ? 3 : 1;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return continuation(1, low, high) && continuation(2, 0x80, 0xBF) && continuation(3, 0x80, 0xBF)
               ? 4
               : 1;
  }
  return 1;
}

// Number of trailing bytes of [p, p+n) that could still become a well-formed sequence once more
// bytes arrive (0 to 3). A stream keeps them back until it has the rest.
inline std::size_t Utf8IncompleteTail(const unsigned char* p, std::size_t n) {
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const unsigned char b = p[n - back];
    if (b < 0x80) return 0;
    if (b >= 0xC0) {
      const std::size_t needed = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      if (needed <= back) return 0;
      // Only a tail that is a valid prefix is worth keeping; test it with room to spare.
      unsigned char probe[4] = {b, 0x80, 0x80, 0x80};
      for (std::size_t i = 1; i < back; ++i) probe[i] = p[n - back + i];
      // Pad with the smallest continuation the lead allows, so a valid prefix completes.
      if (back == 1) probe[1] = (b == 0xE0) ? 0xA0 : (b == 0xF0) ? 0x90 : 0x80;
      return Utf8SequenceLength(probe, needed) == needed ? back : 0;
    }
  }
  return 0;
}

// Text with every byte that does not begin a well-formed UTF-8 sequence replaced by U+FFFD.
inline std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    if (p[i] < 0x80) {
      out.push_back(static_cast<char>(p[i++]));
      continue;
    }
    const std::size_t length = Utf8SequenceLength(p + i, text.size() - i);
    if (length == 1)
      out.append("\xEF\xBF\xBD");
    else
      out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace brx1
