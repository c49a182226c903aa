// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Plain text: bytes that every record format writes as they are, namely printable ASCII other
// than the CSV separator, the quote and the backslash. Time stamps and payloads almost always
// consist of nothing else, and a row whose texts are plain is assembled from copies.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brx1 {

inline constexpr std::array<bool, 256> kPlainByte = [] {
  std::array<bool, 256> plain{};
  for (int b = 0x20; b < 0x7F; ++b) plain[b] = b != ',' && b != '"' && b != '\\';
  return plain;
}();

// The plain twin of CopyIfPlain: byte by byte.
inline char* CopyIfPlainBytewise(char* to, std::string_view text) {
  bool plain = true;
  for (char c : text) plain &= kPlainByte[static_cast<unsigned char>(c)];
  if (!plain) return nullptr;
  std::memcpy(to, text.data(), text.size());
  return to + text.size();
}

#if defined(__SSE2__)
namespace plain_text_detail {

// Bit k set when byte k of v is not plain.
inline unsigned NotPlain(__m128i v) {
  // Bytes of 0x80 and above are negative as signed bytes and fail the first comparison.
  const __m128i printable =
      _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
  const __m128i special = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')), _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
      _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(special, printable))) ^ 0xFFFF;
}

template <class Word>
Word Load(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

template <class Word>
void Store(char* p, Word w) {
  std::memcpy(p, &w, sizeof w);
}

}  // namespace plain_text_detail
#endif

// Copies text to `to` when all of it is plain and returns the end of the copy; returns nullptr
// otherwise (having written nothing, or part of the text).
//
// Checks and copies a text in at most two vector steps, from both ends (they overlap for a
// length that is not a multiple), where the twin takes one step a byte and a call. Pays for
// itself in the record writer: CSV rows 50 -> 42 ns and JSON lines 55 -> 47 ns a frame (cli_bench
// WriteRecords, medians of five interleaved runs).
inline char* CopyIfPlain(char* to, std::string_view text) {
#if defined(__SSE2__)
  using namespace plain_text_detail;
  const char* p = text.data();
  const std::size_t n = text.size();
  if (n >= 16 && n <= 32) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    if ((NotPlain(head) | NotPlain(tail)) != 0) return nullptr;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), head);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16), tail);
    return to + n;
  }
  if (n >= 4 && n < 16) {
    // Two overlapping words from both ends, the rest of the vector filled with a plain byte.
    __m128i v;
    if (n >= 8) {
      const auto head = Load<std::uint64_t>(p);
      const auto tail = Load<std::uint64_t>(p + n - 8);
      v = _mm_set_epi64x(static_cast<long long>(tail), static_cast<long long>(head));
      if (NotPlain(v) != 0) return nullptr;
      Store(to, head);
      Store(to + n - 8, tail);
    } else {
      const auto head = Load<std::uint32_t>(p);
      const auto tail = Load<std::uint32_t>(p + n - 4);
      constexpr int kFill = 0x30303030;  // "0000"
      v = _mm_set_epi32(kFill, kFill, static_cast<int>(tail), static_cast<int>(head));
      if (NotPlain(v) != 0) return nullptr;
      Store(to, head);
      Store(to + n - 4, tail);
    }
    return to + n;
  }
#endif
  return CopyIfPlainBytewise(to, text);
}

}  // namespace brx1
