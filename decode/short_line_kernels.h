// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The short-line fast path's kernels, shared by its two loops (decode/short_lines.cpp): the bit
// masks of a window, the one classification of its bytes over an instruction set's primitives,
// and the picking of a line's payload and stamp out of the classified bytes. Each set is a struct
// of primitives (Portable, Sse2, Avx2, Avx512); the code over them is written once.
//
// For decode/short_lines.cpp alone: everything here is inline, in a namespace of its own.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

#include "decode/short_lines.h"

#if defined(BRX1_VECTOR_PATHS)
#include <immintrin.h>
#endif

namespace brx1::short_line_kernels {

#if defined(BRX1_WORD_PATH)

// A window is 64 bytes, or 128 for a line too long for one; bit k of a mask is byte k.
template <std::size_t window>
using MaskOf = std::conditional_t<window == 64, std::uint64_t, unsigned __int128>;
using Wide = unsigned __int128;

// <bit> for both widths.
inline int CountrZero(std::uint64_t m) {
  return std::countr_zero(m);
}
inline int CountrZero(Wide m) {
  const auto low = static_cast<std::uint64_t>(m);
  return low != 0 ? std::countr_zero(low)
                  : 64 + std::countr_zero(static_cast<std::uint64_t>(m >> 64));
}
inline int BitWidth(std::uint64_t m) {
  return std::bit_width(m);
}
inline int BitWidth(Wide m) {
  const auto high = static_cast<std::uint64_t>(m >> 64);
  return high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<std::uint64_t>(m));
}
inline int PopCount(std::uint64_t m) {
  return std::popcount(m);
}
inline int PopCount(Wide m) {
  return std::popcount(static_cast<std::uint64_t>(m)) +
         std::popcount(static_cast<std::uint64_t>(m >> 64));
}

template <class Mask>
constexpr Mask Below(unsigned k) {  // k below the mask's width
  return (Mask{1} << k) - 1;
}

inline constexpr int kPayloadCharacters = 24;
inline constexpr int kStampCharacters = 5;
inline constexpr std::uint64_t kStampBytes = ShortLineBatch::kStampSet - 1;

// Both conditions, without a jump: compilers may make one of &&.
constexpr bool Both(bool a, bool b) {
  return a & b;
}

// Either condition, without a jump.
constexpr bool Either(bool a, bool b) {
  return static_cast<bool>(static_cast<int>(a) | static_cast<int>(b));
}

constexpr std::uint64_t Select(bool condition, std::uint64_t ifTrue, std::uint64_t ifFalse) {
  const std::uint64_t all = 0 - static_cast<std::uint64_t>(condition);
  return (ifTrue & all) | (ifFalse & ~all);
}

// The bytes of a window by what they are. The letters match either case.
template <class Mask>
struct WindowMasks {
  Mask lineEnd;  // CR or LF
  Mask carriageReturn, lineFeed;
  Mask blank;     // the space character
  Mask nonAscii;  // 0x80 and above
  Mask letterB, letterR, letterX, digitOne;
  Mask letterU, letterT, letterC;
  // Only for the pass scan:
  Mask tab;       // a blank to the pass scan, not to the line scan
  Mask hexDigit;  // 0 to 9, A to F in either case
};

// Where the first "UTC" and the first "BRX1" of a line end, over its characters.
template <class Mask>
struct LineMarks {
  Mask chars;      // the line's bytes but its blanks
  Mask markerOne;  // the '1' of the first marker, or 0
  Mask utcC;       // the 'C' of the first "UTC", or 0
  Mask utcCs;      // the 'C' of every "UTC"
};

// What a variant picked from a line.
struct Picked {
  bool frame;               // exactly 24 characters follow the first marker
  bool hasStamp;            // the first "UTC" has five characters or more before it
  std::uint64_t timeStamp;  // the five before it
};

// The given bit and those below it.
template <class Mask>
constexpr Mask UpTo(Mask bit) {
  return (bit << 1) - 1;
}

// The lowest set bit of m once its lowest n are cleared; 0 when m has no more than n.
template <class Mask>
inline Mask LowestAfter(Mask m, int n) {
  for (int k = 0; k < n; ++k) m &= m - 1;
  return m & (0 - m);
}

// A window's bytes with their ASCII letters upper-cased, and its masks.
template <std::size_t window>
struct Window {
  WindowMasks<MaskOf<window>> masks;
  alignas(64) unsigned char upper[window];
};

// The one classification of a window, over the primitives of an instruction set `Isa`: a chunk of
// Isa::kBytes bytes is loaded into an Isa::Vector, and each primitive gives the chunk's bytes of a
// kind as bits, bit k for byte k. Vectors go by reference, so that this code, built for no set in
// particular, passes none in a register of a width it does not know.
//   Load(bytes, v), Store(bytes, v)  the chunk from and to memory
//   UpperCase(v, upper)              'a' to 'z' made 'A' to 'Z', other bytes as they are
//   Equal(v, c)                      bytes equal to the ASCII character c
//   InRange(v, low, count)           bytes from the ASCII character low on, `count` of them
//   HighBit(v)                       bytes of 0x80 and above
template <class Isa, bool pass, std::size_t window>
inline void Classify(const unsigned char* bytes, WindowMasks<MaskOf<window>>& masks,
                     unsigned char* upperBytes) {
  using Mask = MaskOf<window>;
  WindowMasks<Mask> m{};
  for (std::size_t k = 0; k < window / Isa::kBytes; ++k) {
    typename Isa::Vector v, upper;
    Isa::Load(bytes + Isa::kBytes * k, v);
    Isa::UpperCase(v, upper);
    if (upperBytes != nullptr) Isa::Store(upperBytes + Isa::kBytes * k, upper);
    const auto shift = static_cast<unsigned>(Isa::kBytes * k);
    const auto bits = [shift](std::uint64_t chunk) { return static_cast<Mask>(chunk) << shift; };
    m.lineFeed |= bits(Isa::Equal(v, '\n'));
    m.carriageReturn |= bits(Isa::Equal(v, '\r'));
    m.blank |= bits(Isa::Equal(v, ' '));
    m.nonAscii |= bits(Isa::HighBit(v));
    m.letterB |= bits(Isa::Equal(upper, 'B'));
    m.letterR |= bits(Isa::Equal(upper, 'R'));
    m.letterX |= bits(Isa::Equal(upper, 'X'));
    m.digitOne |= bits(Isa::Equal(v, '1'));
    m.letterU |= bits(Isa::Equal(upper, 'U'));
    m.letterT |= bits(Isa::Equal(upper, 'T'));
    m.letterC |= bits(Isa::Equal(upper, 'C'));
    if constexpr (pass) {
      m.tab |= bits(Isa::Equal(v, '\t'));
      m.hexDigit |= bits(Isa::InRange(v, '0', 10) | Isa::InRange(upper, 'A', 6));
    }
  }
  m.lineEnd = m.lineFeed | m.carriageReturn;
  masks = m;
}
template <class Isa, bool pass, std::size_t window>
inline void Classify(const unsigned char* bytes, Window<window>& classified) {
  Classify<Isa, pass, window>(bytes, classified.masks, classified.upper);
}

// The payload and the stamp picked one character at a time, with loops of fixed length: for the
// sets that have no byte shuffle.
template <std::size_t window>
inline Picked PickOneByOne(const unsigned char* upper, const LineMarks<MaskOf<window>>& line,
                           char* payload) {
  using Mask = MaskOf<window>;
  // A missing character reads the window's last byte, which no line reaches.
  constexpr Mask kStop = Mask{1} << (window - 1);
  // The payload: the lowest 24 characters after the marker's '1'. Counting them needs no popcount,
  // which the baseline lacks: the 24th is the last when just one remains for it.
  Mask rest = line.chars & ~((line.markerOne << 1) - 1);
  for (int k = 0; k < kPayloadCharacters - 1; ++k) {
    payload[k] = static_cast<char>(upper[CountrZero(rest | kStop)]);
    rest &= rest - 1;
  }
  payload[kPayloadCharacters - 1] = static_cast<char>(upper[CountrZero(rest | kStop)]);
  const bool frame = Both(rest != 0, (rest & (rest - 1)) == 0);

  // The stamp: the characters below the 'C', the highest first: 'T', 'U', then five.
  rest = line.chars & (line.utcC - 1);
  auto highest = [&rest] { return BitWidth(rest | 1) - 1; };
  rest &= ~(Mask{1} << highest());
  rest &= ~(Mask{1} << highest());
  std::uint64_t timeStamp = 0;
  bool enough = false;
  for (int k = kStampCharacters - 1; k >= 0; --k) {
    enough = rest != 0;
    const int at = highest();
    timeStamp |= std::uint64_t{upper[at]} << (8 * k);
    rest &= ~(Mask{1} << at);
  }
  return {frame, Both(line.utcC != 0, enough), timeStamp};
}

// Ranks in a line's characters of what a variant packs: the payload starts after the marker's
// '1', the stamp seven characters before the 'C' ("hh:mm" then "UT").
struct Ranks {
  int count, payload, stamp;
};
template <class Mask>
inline Ranks RanksOf(const LineMarks<Mask>& line) {
  return {PopCount(line.chars), PopCount(line.chars & ((line.markerOne << 1) - 1)),
          PopCount(line.chars & (line.utcC - 1)) - (kStampCharacters + 2)};
}
template <class Mask>
inline Picked PickedOf(const LineMarks<Mask>& line, const Ranks& ranks, std::uint64_t timeStamp) {
  return {Both(line.markerOne != 0, ranks.count - ranks.payload == kPayloadCharacters),
          Both(line.utcC != 0, ranks.stamp >= 0), timeStamp & kStampBytes};
}

// The picking of sets without a byte shuffle: the payload and the stamp one byte at a time.
struct PicksOneByOne {
  template <class Mask>
  static Mask LowestAfter(Mask m, int n) {
    return short_line_kernels::LowestAfter(m, n);
  }
  template <std::size_t window>
  static Picked Pick(const unsigned char* upper, const LineMarks<MaskOf<window>>& line,
                     char* payload) {
    return PickOneByOne<window>(upper, line, payload);
  }
};

// Any processor: eight bytes at a time in a 64-bit word. A byte's kind is found in its high bit by
// additions that cannot carry into the next byte (only the low seven bits are added to), and the
// eight high bits are gathered into one byte by a multiplication.
struct Portable : PicksOneByOne {
  using Vector = std::uint64_t;
  static constexpr std::size_t kBytes = 8;
  // The line scan walks blocks (short_lines.cpp): a window costs this set 64 additions and
  // multiplications, far more than reading a line off masks already made.
  static constexpr bool kWalksBlocks = true;
  static constexpr std::uint64_t kEach = 0x0101010101010101;
  static constexpr std::uint64_t kHigh = 0x8080808080808080;

  static void Load(const unsigned char* bytes, Vector& v) { std::memcpy(&v, bytes, sizeof v); }
  static void Store(unsigned char* bytes, const Vector& v) { std::memcpy(bytes, &v, sizeof v); }

  // The high bit of each byte whose value is from low on, `count` of them (low + count <= 0x80).
  static std::uint64_t InRangeHighBits(Vector v, unsigned low, unsigned count) {
    const std::uint64_t seven = v & ~kHigh;
    const std::uint64_t fromLow = seven + kEach * (0x80 - low);
    const std::uint64_t pastRange = seven + kEach * (0x80 - low - count);
    return fromLow & ~pastRange & ~v & kHigh;
  }
  // Bit 8k + 7 becomes bit k: each of the eight lands on a place of its own in the top byte.
  static std::uint64_t Gather(std::uint64_t highBits) {
    return ((highBits >> 7) * 0x0102040810204080) >> 56;
  }

  static void UpperCase(const Vector& v, Vector& upper) {
    upper = v - (InRangeHighBits(v, 'a', 26) >> 2);  // 0x80 >> 2 is the case bit, 0x20
  }
  static std::uint64_t InRange(const Vector& v, char low, int count) {
    return Gather(InRangeHighBits(v, static_cast<unsigned>(low), static_cast<unsigned>(count)));
  }
  static std::uint64_t Equal(const Vector& v, char c) { return InRange(v, c, 1); }
  static std::uint64_t HighBit(const Vector& v) { return Gather(v & kHigh); }
};

#if defined(BRX1_VECTOR_PATHS)

#define BRX1_TARGET_AVX2 __attribute__((target("avx2,bmi,popcnt")))
#define BRX1_TARGET_AVX512 \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx2,bmi,bmi2,popcnt")))

// The x86-64 baseline: 16-byte compares; the payload and the stamp picked one at a time (there is
// no byte shuffle).
struct Sse2 : PicksOneByOne {
  using Vector = __m128i;
  static constexpr std::size_t kBytes = 16;
  static constexpr bool kWalksBlocks = false;  // a window a line is cheaper here

  static void Load(const unsigned char* bytes, Vector& v) {
    v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  }
  static void Store(unsigned char* bytes, const Vector& v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), v);
  }
  static std::uint64_t Bits(__m128i isTrue) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(isTrue)) & 0xFFFF);
  }
  // Bytes from low on, `count` of them: moved to the bottom of the signed range, so that one signed
  // compare finds them (SSE2 has no unsigned one).
  static __m128i InRangeBytes(const Vector& v, char low, int count) {
    return _mm_cmplt_epi8(_mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(low + 128))),
                          _mm_set1_epi8(static_cast<char>(-128 + count)));
  }
  static void UpperCase(const Vector& v, Vector& upper) {
    upper = _mm_sub_epi8(v, _mm_and_si128(InRangeBytes(v, 'a', 26), _mm_set1_epi8(0x20)));
  }
  static std::uint64_t InRange(const Vector& v, char low, int count) {
    return Bits(InRangeBytes(v, low, count));
  }
  static std::uint64_t Equal(const Vector& v, char c) {
    return Bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
  }
  static std::uint64_t HighBit(const Vector& v) { return Bits(v); }
};

// pshufb orders that pack the bytes of an 8-byte group whose bits are set in the index; 0x80
// clears a byte.
inline constexpr std::array<std::uint64_t, 256> kPackOrders = [] {
  std::array<std::uint64_t, 256> orders{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    std::uint64_t order = 0;
    int packed = 0;
    for (unsigned b = 0; b < 8; ++b)
      if (bits & (1u << b)) order |= std::uint64_t{b} << (8 * packed++);
    for (; packed < 8; ++packed) order |= std::uint64_t{0x80} << (8 * packed);
    orders[bits] = order;
  }
  return orders;
}();

// AVX2: 32-byte compares; the characters are packed 8 bytes at a time by pshufb.
struct Avx2 {
  using Vector = __m256i;
  static constexpr std::size_t kBytes = 32;
  static constexpr bool kWalksBlocks = false;  // a window a line is cheaper here

  BRX1_TARGET_AVX2 static void Load(const unsigned char* bytes, Vector& v) {
    v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  }
  BRX1_TARGET_AVX2 static void Store(unsigned char* bytes, const Vector& v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes), v);
  }
  BRX1_TARGET_AVX2 static std::uint64_t Bits(__m256i isTrue) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(isTrue));
  }
  // Unsigned bytes from low on, `count` of them: the minimum with the last is the byte itself.
  BRX1_TARGET_AVX2 static __m256i InRangeBytes(const Vector& v, char low, int count) {
    const __m256i fromLow = _mm256_sub_epi8(v, _mm256_set1_epi8(low));
    return _mm256_cmpeq_epi8(
        _mm256_min_epu8(fromLow, _mm256_set1_epi8(static_cast<char>(count - 1))), fromLow);
  }
  BRX1_TARGET_AVX2 static void UpperCase(const Vector& v, Vector& upper) {
    upper = _mm256_sub_epi8(v, _mm256_and_si256(InRangeBytes(v, 'a', 26), _mm256_set1_epi8(0x20)));
  }
  BRX1_TARGET_AVX2 static std::uint64_t InRange(const Vector& v, char low, int count) {
    return Bits(InRangeBytes(v, low, count));
  }
  BRX1_TARGET_AVX2 static std::uint64_t Equal(const Vector& v, char c) {
    return Bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(c)));
  }
  BRX1_TARGET_AVX2 static std::uint64_t HighBit(const Vector& v) { return Bits(v); }

  template <class Mask>
  static Mask LowestAfter(Mask m, int n) {
    return short_line_kernels::LowestAfter(m, n);
  }

  template <std::size_t window>
  BRX1_TARGET_AVX2 static Picked Pick(const unsigned char* upper,
                                      const LineMarks<MaskOf<window>>& line, char* payload) {
    // The line's characters in order, then the payload and the stamp copied from their ranks.
    alignas(32) unsigned char packed[window + 32];
    int count = 0;
    for (std::size_t g = 0; g < window; g += 16) {
      const auto low = static_cast<unsigned>(line.chars >> g) & 0xFF;
      const auto high = static_cast<unsigned>(line.chars >> (g + 8)) & 0xFF;
      const __m128i order =
          _mm_set_epi64x(static_cast<long long>(kPackOrders[high] + 0x0808080808080808),
                         static_cast<long long>(kPackOrders[low]));
      const __m128i both =
          _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + g)), order);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(packed + count), both);
      count += std::popcount(low);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(packed + count), _mm_unpackhi_epi64(both, both));
      count += std::popcount(high);
    }
    const Ranks ranks = RanksOf(line);
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(payload),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(packed + ranks.payload)));
    std::uint64_t timeStamp;
    std::memcpy(&timeStamp, packed + (ranks.stamp & (window - 1)), sizeof timeStamp);
    return PickedOf(line, ranks, timeStamp);
  }
};

// AVX-512: one compare per mask and 64 bytes, and the characters packed by vpcompressb.
struct Avx512 {
  using Vector = __m512i;
  static constexpr std::size_t kBytes = 64;
  static constexpr bool kWalksBlocks = false;  // a window a line is cheaper here

  BRX1_TARGET_AVX512 static void Load(const unsigned char* bytes, Vector& v) {
    v = _mm512_loadu_si512(bytes);
  }
  BRX1_TARGET_AVX512 static void Store(unsigned char* bytes, const Vector& v) {
    _mm512_storeu_si512(bytes, v);
  }
  BRX1_TARGET_AVX512 static std::uint64_t InRange(const Vector& v, char low, int count) {
    return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(low)),
                                  _mm512_set1_epi8(static_cast<char>(count)));
  }
  BRX1_TARGET_AVX512 static void UpperCase(const Vector& v, Vector& upper) {
    upper = _mm512_mask_sub_epi8(v, InRange(v, 'a', 26), v, _mm512_set1_epi8(0x20));
  }
  BRX1_TARGET_AVX512 static std::uint64_t Equal(const Vector& v, char c) {
    return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(c));
  }
  BRX1_TARGET_AVX512 static std::uint64_t HighBit(const Vector& v) {
    return _mm512_movepi8_mask(v);
  }

  // One pdep a half: it moves bit n of its first operand to the place of the mask's n-th bit.
  BRX1_TARGET_AVX512 static std::uint64_t LowestAfter(std::uint64_t m, int n) {
    return _pdep_u64(std::uint64_t{1} << n, m);
  }
  BRX1_TARGET_AVX512 static Wide LowestAfter(Wide m, int n) {
    const auto low = static_cast<std::uint64_t>(m);
    const int inLow = std::popcount(low);
    const bool inLowHalf = n < inLow;
    const std::uint64_t lowBit = Select(inLowHalf, LowestAfter(low, n), 0);
    const std::uint64_t highBit = Select(
        inLowHalf, 0,
        _pdep_u64(std::uint64_t{1} << ((n - inLow) & 63), static_cast<std::uint64_t>(m >> 64)));
    return static_cast<Wide>(highBit) << 64 | lowBit;
  }

  // The bytes of `v` from `first` on (modulo 64).
  BRX1_TARGET_AVX512 static __m512i From(__m512i v, int first) {
    const __m512i iota = _mm512_set_epi8(
        63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
        40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
        17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    // The maskz forms: GCC 12 warns of the undefined vector in the plain ones (its bug 105593).
    return _mm512_maskz_permutexvar_epi8(
        ~__mmask64{0}, _mm512_add_epi8(iota, _mm512_set1_epi8(static_cast<char>(first))), v);
  }

  template <std::size_t window>
  BRX1_TARGET_AVX512 static Picked Pick(const unsigned char* upper,
                                        const LineMarks<MaskOf<window>>& line, char* payload) {
    const Ranks ranks = RanksOf(line);
    if constexpr (window == 64) {
      // Packed, then moved in the register: no trip through memory.
      const __m512i packed = _mm512_maskz_compress_epi8(line.chars, _mm512_loadu_si512(upper));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(payload),
                          _mm512_maskz_extracti64x4_epi64(0xF, From(packed, ranks.payload), 0));
      const auto timeStamp = static_cast<std::uint64_t>(
          _mm_cvtsi128_si64(_mm512_maskz_extracti32x4_epi32(0xF, From(packed, ranks.stamp), 0)));
      return PickedOf(line, ranks, timeStamp);
    } else {
      // Both halves packed one after the other in memory.
      alignas(64) unsigned char packed[window + 64];
      int count = 0;
      for (std::size_t k = 0; k < window / 64; ++k) {
        const auto half = static_cast<std::uint64_t>(line.chars >> (64 * k));
        _mm512_storeu_si512(packed + count,
                            _mm512_maskz_compress_epi8(half, _mm512_loadu_si512(upper + 64 * k)));
        count += std::popcount(half);
      }
      std::memcpy(payload, packed + ranks.payload, 32);
      std::uint64_t timeStamp;
      std::memcpy(&timeStamp, packed + (ranks.stamp & (window - 1)), sizeof timeStamp);
      return PickedOf(line, ranks, timeStamp);
    }
  }
};

#endif  // BRX1_VECTOR_PATHS

#endif  // BRX1_WORD_PATH

}  // namespace brx1::short_line_kernels
