#include "decode/short_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace brx1 {
std::size_t TakeShortLines(InstructionSet set, const unsigned char* text, std::size_t size,
                           bool atEnd, ShortLineBatch& batch);
namespace {

#if defined(__x86_64__)

using Mask = std::uint64_t;  // bit k for byte k of a window

constexpr std::size_t kWindow = 64;
// The longest line taken: its line end and the byte after it (the LF of a CR LF) are in the window.
constexpr unsigned kLongestLine = kWindow - 2;
constexpr int kPayloadCharacters = 24;
constexpr int kStampCharacters = 5;
constexpr std::uint64_t kStampBytes = ShortLineBatch::kStampSet - 1;

constexpr Mask Below(unsigned k) {  // k < 64
  return (Mask{1} << k) - 1;
}

// Both conditions, without a jump: compilers may make one of &&.
constexpr bool Both(bool a, bool b) {
  return a & b;
}

constexpr std::uint64_t Select(bool condition, std::uint64_t ifTrue, std::uint64_t ifFalse) {
  const std::uint64_t all = 0 - static_cast<std::uint64_t>(condition);
  return (ifTrue & all) | (ifFalse & ~all);
}

// The bytes of a window by what they are. The letters match either case.
struct WindowMasks {
  Mask lineEnd;  // CR or LF
  Mask carriageReturn, lineFeed;
  Mask blank;     // the space character
  Mask nonAscii;  // 0x80 and above
  Mask letterB, letterR, letterX, digitOne;
  Mask letterU, letterT, letterC;
};

// Where the first "UTC" and the first "BRX1" of a line end, over its characters.
struct LineMarks {
  Mask chars;      // the line's bytes but its blanks
  Mask markerOne;  // the '1' of the first marker, or 0
  Mask utcC;       // the 'C' of the first "UTC", or 0
};

// The marks of the line at window bytes [0, end).
inline LineMarks MarkLine(const WindowMasks& m, unsigned end) {
  const Mask chars = ~m.blank & Below(end);
  // The character after each one in `from`: moved up one place, a bit lands on the run of blanks
  // that follows its character, if any, and adding the non-characters carries it over the run.
  // Each run starts right after one character, so no two carries meet.
  const auto next = [chars](Mask from) { return ((from << 1) + ~chars) & chars; };
  const Mask utc = next(next(m.letterU & chars) & m.letterT) & m.letterC;
  const Mask marker = next(next(next(m.letterB & chars) & m.letterR) & m.letterX) & m.digitOne;
  // Neither word can overlap itself, so the lowest end belongs to the first.
  return {chars, marker & (0 - marker), utc & (0 - utc)};
}

// What a variant picked from a line.
struct Picked {
  bool frame;               // exactly 24 characters follow the first marker
  bool hasStamp;            // the first "UTC" has five characters or more before it
  std::uint64_t timeStamp;  // the five before it
};

// The line at the start of a window: bytes [0, end), then its line end.
struct WindowLine {
  unsigned end;
  unsigned next;     // where the line after it starts
  bool fits;         // whole in the window, line end and all, and plain ASCII
  bool endedWithCr;  // by a CR that is the last byte at hand
};

// The window's first line; `left` bytes of the window are text.
inline WindowLine LineAt(const WindowMasks& m, Mask lineEnds, std::size_t left) {
  const auto end = static_cast<unsigned>(std::countr_zero(lineEnds));
  // Past kLongestLine the line does not fit, and `last` keeps the shifts below in range.
  const unsigned last = std::min(end, kLongestLine);
  const bool fits = Both(end <= kLongestLine, (m.nonAscii & Below(last)) == 0);
  // The line end from the masks, not from the bytes: a load here would hold up the next line.
  const bool cr = (m.carriageReturn >> last) & 1;
  const bool crLf = Both(cr, (m.lineFeed >> (last + 1)) & 1);
  return {last, last + (last < left) + crLf, fits, Both(cr, last + 1 == left)};
}

// Where the lines of one call go.
struct Taken {
  int frames = 0;
  std::uint64_t timeStamp = 0;  // as in ShortLineBatch::Line
  bool endedWithCr = false;
};

// Decides the window's first line: a stamp on it becomes the carried one, and the line is
// written to the batch's next slot, which only a frame moves on.
template <class Isa>
inline void Decide(const typename Isa::Window& window, const WindowLine& line,
                   ShortLineBatch& batch, Taken& taken) {
  const LineMarks marks = MarkLine(window.masks, line.end);
  ShortLineBatch::Line& slot = batch.lines[static_cast<std::size_t>(taken.frames)];
  const Picked picked = Isa::Pick(window, marks, slot.payload);
  taken.timeStamp =
      Select(picked.hasStamp, picked.timeStamp | ShortLineBatch::kStampSet, taken.timeStamp);
  slot.timeStamp = taken.timeStamp;
  taken.frames += picked.frame;
  taken.endedWithCr = line.endedWithCr;
}

// Decides line after line, each from a window that starts with it: Isa classifies the window
// and picks the payload and the stamp out of it.
template <class Isa>
std::size_t TakeLines(const unsigned char* text, std::size_t size, bool atEnd,
                      ShortLineBatch& batch) {
  std::size_t at = 0;
  Taken taken;
  unsigned char tail[kWindow];
  typename Isa::Window window;
  for (int lines = 0; lines < ShortLineBatch::kCapacity && at < size; ++lines) {
    const std::size_t left = size - at;
    const unsigned char* bytes = text + at;
    if (left < kWindow) {  // the last bytes: a window padded with zeros, which end no line
      std::memcpy(tail, bytes, left);
      std::memset(tail + left, 0, kWindow - left);
      bytes = tail;
    }
    Isa::Classify(bytes, window);
    Mask lineEnds = window.masks.lineEnd;
    if (atEnd && left < kWindow) lineEnds |= Mask{1} << left;
    const WindowLine line = LineAt(window.masks, lineEnds, left);
    if (!line.fits) break;
    Decide<Isa>(window, line, batch, taken);
    at += line.next;
  }
  batch.frames = taken.frames;
  batch.timeStamp = taken.timeStamp;
  batch.endedWithCr = taken.endedWithCr;
  return at;
}

// Bits of the mask vectors of one compare, for SSE2 and AVX2.
inline Mask Bits(__m128i isTrue, int shift) {
  return static_cast<Mask>(static_cast<unsigned>(_mm_movemask_epi8(isTrue)) & 0xFFFF) << shift;
}
inline __m128i Equal(__m128i bytes, char c) {
  return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c));
}

// The x86-64 baseline: four 16-byte compares per mask, and the payload and stamp picked one
// character at a time (no byte shuffle here), with loops of fixed length.
struct Sse2 {
  struct Window {
    WindowMasks masks;
    unsigned char upper[kWindow];  // the window's bytes, ASCII letters upper-cased
  };

  static void Classify(const unsigned char* bytes, Window& window) {
    WindowMasks m{};
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
      // 'a' to 'z' moved to -128..-103, so that one signed compare finds them.
      const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>('a' + 128)));
      const __m128i lower = _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + 26)));
      const __m128i upper = _mm_sub_epi8(v, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(window.upper + 16 * k), upper);
      const int shift = 16 * k;
      m.lineFeed |= Bits(Equal(v, '\n'), shift);
      m.carriageReturn |= Bits(Equal(v, '\r'), shift);
      m.blank |= Bits(Equal(v, ' '), shift);
      m.nonAscii |= Bits(v, shift);
      m.letterB |= Bits(Equal(upper, 'B'), shift);
      m.letterR |= Bits(Equal(upper, 'R'), shift);
      m.letterX |= Bits(Equal(upper, 'X'), shift);
      m.digitOne |= Bits(Equal(v, '1'), shift);
      m.letterU |= Bits(Equal(upper, 'U'), shift);
      m.letterT |= Bits(Equal(upper, 'T'), shift);
      m.letterC |= Bits(Equal(upper, 'C'), shift);
    }
    m.lineEnd = m.lineFeed | m.carriageReturn;
    window.masks = m;
  }

  static Picked Pick(const Window& window, const LineMarks& line, char* payload) {
    // A missing character reads byte 63, which no line reaches, so every read is in the window.
    constexpr Mask kStop = Mask{1} << (kWindow - 1);
    // The payload: the lowest 24 characters after the marker's '1'. Counting them needs no
    // popcount, which the baseline lacks: the 24th is the last when just one remains for it.
    Mask rest = line.chars & ~((line.markerOne << 1) - 1);
    for (int k = 0; k < kPayloadCharacters - 1; ++k) {
      payload[k] = static_cast<char>(window.upper[std::countr_zero(rest | kStop)]);
      rest &= rest - 1;
    }
    payload[kPayloadCharacters - 1] =
        static_cast<char>(window.upper[std::countr_zero(rest | kStop)]);
    const bool frame = Both(rest != 0, (rest & (rest - 1)) == 0);

    // The stamp: the characters below the 'C', the highest first: 'T', 'U', then five.
    rest = line.chars & (line.utcC - 1);
    auto highest = [&rest] { return std::bit_width(rest | 1) - 1; };
    rest &= ~(Mask{1} << highest());
    rest &= ~(Mask{1} << highest());
    std::uint64_t timeStamp = 0;
    bool enough = false;
    for (int k = kStampCharacters - 1; k >= 0; --k) {
      enough = rest != 0;
      const int at = highest();
      timeStamp |= std::uint64_t{window.upper[at]} << (8 * k);
      rest &= ~(Mask{1} << at);
    }
    return {frame, Both(line.utcC != 0, enough), timeStamp};
  }
};

#define BRX1_TARGET_AVX2 __attribute__((target("avx2,bmi,popcnt")))
#define BRX1_TARGET_AVX512 \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx2,bmi,bmi2,popcnt")))

// pshufb orders that pack the bytes of an 8-byte group whose bits are set in the index; 0x80
// clears a byte.
constexpr std::array<std::uint64_t, 256> kPackOrders = [] {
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

// Ranks in a line's characters of what a variant packs: the payload starts after the marker's
// '1', the stamp seven characters before the 'C' ("hh:mm" then "UT").
struct Ranks {
  int count, payload, stamp;
};
BRX1_TARGET_AVX2 inline Ranks RanksOf(const LineMarks& line) {
  return {std::popcount(line.chars), std::popcount(line.chars & ((line.markerOne << 1) - 1)),
          std::popcount(line.chars & (line.utcC - 1)) - (kStampCharacters + 2)};
}
BRX1_TARGET_AVX2 inline Picked Decide(const LineMarks& line, const Ranks& ranks,
                                      std::uint64_t timeStamp) {
  return {Both(line.markerOne != 0, ranks.count - ranks.payload == kPayloadCharacters),
          Both(line.utcC != 0, ranks.stamp >= 0), timeStamp & kStampBytes};
}

// AVX2: two 32-byte compares per mask; the characters are packed 8 bytes at a time by pshufb.
struct Avx2 {
  struct Window {
    WindowMasks masks;
    unsigned char upper[kWindow];
  };

  BRX1_TARGET_AVX2 static Mask Bits(__m256i isTrue, int shift) {
    return static_cast<Mask>(static_cast<std::uint32_t>(_mm256_movemask_epi8(isTrue))) << shift;
  }
  BRX1_TARGET_AVX2 static __m256i Equal(__m256i bytes, char c) {
    return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c));
  }

  BRX1_TARGET_AVX2 static void Classify(const unsigned char* bytes, Window& window) {
    WindowMasks m{};
    for (int k = 0; k < 2; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * k));
      const __m256i fromA = _mm256_sub_epi8(v, _mm256_set1_epi8('a'));
      const __m256i lower = _mm256_cmpeq_epi8(_mm256_min_epu8(fromA, _mm256_set1_epi8(25)), fromA);
      const __m256i upper = _mm256_sub_epi8(v, _mm256_and_si256(lower, _mm256_set1_epi8(0x20)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(window.upper + 32 * k), upper);
      const int shift = 32 * k;
      m.lineFeed |= Bits(Equal(v, '\n'), shift);
      m.carriageReturn |= Bits(Equal(v, '\r'), shift);
      m.blank |= Bits(Equal(v, ' '), shift);
      m.nonAscii |= Bits(v, shift);
      m.letterB |= Bits(Equal(upper, 'B'), shift);
      m.letterR |= Bits(Equal(upper, 'R'), shift);
      m.letterX |= Bits(Equal(upper, 'X'), shift);
      m.digitOne |= Bits(Equal(v, '1'), shift);
      m.letterU |= Bits(Equal(upper, 'U'), shift);
      m.letterT |= Bits(Equal(upper, 'T'), shift);
      m.letterC |= Bits(Equal(upper, 'C'), shift);
    }
    m.lineEnd = m.lineFeed | m.carriageReturn;
    window.masks = m;
  }

  BRX1_TARGET_AVX2 static Picked Pick(const Window& window, const LineMarks& line, char* payload) {
    // The line's characters in order, then the payload and the stamp copied from their ranks.
    alignas(32) unsigned char packed[kWindow + 32];
    int count = 0;
    for (std::size_t g = 0; g < kWindow; g += 16) {
      const unsigned low = static_cast<unsigned>(line.chars >> g) & 0xFF;
      const unsigned high = static_cast<unsigned>(line.chars >> (g + 8)) & 0xFF;
      const __m128i order =
          _mm_set_epi64x(static_cast<long long>(kPackOrders[high] + 0x0808080808080808),
                         static_cast<long long>(kPackOrders[low]));
      const __m128i both = _mm_shuffle_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(window.upper + g)), order);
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
    std::memcpy(&timeStamp, packed + (ranks.stamp & (kWindow - 1)), sizeof timeStamp);
    return Decide(line, ranks, timeStamp);
  }
};

// AVX-512: one compare per mask, and the characters packed by one vpcompressb.
struct Avx512 {
  struct Window {
    WindowMasks masks;
    __m512i upper;
  };

  BRX1_TARGET_AVX512 static Mask Equal(__m512i bytes, char c) {
    return _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(c));
  }

  BRX1_TARGET_AVX512 static void Classify(const unsigned char* bytes, Window& window) {
    const __m512i v = _mm512_loadu_si512(bytes);
    const __mmask64 lower =
        _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8('a')), _mm512_set1_epi8(26));
    const __m512i upper = _mm512_mask_sub_epi8(v, lower, v, _mm512_set1_epi8(0x20));
    window.upper = upper;
    const Mask lf = Equal(v, '\n'), cr = Equal(v, '\r');
    window.masks = {lf | cr,
                    cr,
                    lf,
                    Equal(v, ' '),
                    _mm512_movepi8_mask(v),
                    Equal(upper, 'B'),
                    Equal(upper, 'R'),
                    Equal(upper, 'X'),
                    Equal(v, '1'),
                    Equal(upper, 'U'),
                    Equal(upper, 'T'),
                    Equal(upper, 'C')};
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

  BRX1_TARGET_AVX512 static Picked Pick(const Window& window, const LineMarks& line,
                                        char* payload) {
    const __m512i packed = _mm512_maskz_compress_epi8(line.chars, window.upper);
    const Ranks ranks = RanksOf(line);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(payload),
                        _mm512_maskz_extracti64x4_epi64(0xF, From(packed, ranks.payload), 0));
    const auto timeStamp = static_cast<std::uint64_t>(
        _mm_cvtsi128_si64(_mm512_maskz_extracti32x4_epi32(0xF, From(packed, ranks.stamp), 0)));
    return Decide(line, ranks, timeStamp);
  }
};

// Each variant's loop is built for its instruction set as a whole, helpers inlined.
__attribute__((flatten)) std::size_t TakeLinesSse2(const unsigned char* text, std::size_t size,
                                                   bool atEnd, ShortLineBatch& batch) {
  return TakeLines<Sse2>(text, size, atEnd, batch);
}
BRX1_TARGET_AVX2 __attribute__((flatten)) std::size_t TakeLinesAvx2(const unsigned char* text,
                                                                    std::size_t size, bool atEnd,
                                                                    ShortLineBatch& batch) {
  return TakeLines<Avx2>(text, size, atEnd, batch);
}
BRX1_TARGET_AVX512 __attribute__((flatten)) std::size_t TakeLinesAvx512(const unsigned char* text,
                                                                        std::size_t size,
                                                                        bool atEnd,
                                                                        ShortLineBatch& batch) {
  return TakeLines<Avx512>(text, size, atEnd, batch);
}

#endif  // __x86_64__

}  // namespace

std::size_t TakeShortLines(InstructionSet set, const unsigned char* text, std::size_t size,
                           bool atEnd, ShortLineBatch& batch) {
  batch.frames = 0;
  batch.timeStamp = 0;
  batch.endedWithCr = false;
#if defined(__x86_64__)
  switch (set) {
    case InstructionSet::kSse2:
      return TakeLinesSse2(text, size, atEnd, batch);
    case InstructionSet::kAvx2:
      return TakeLinesAvx2(text, size, atEnd, batch);
    case InstructionSet::kAvx512:
      return TakeLinesAvx512(text, size, atEnd, batch);
    case InstructionSet::kNone:
      break;
  }
#endif
  (void)set, (void)text, (void)size, (void)atEnd;
  return 0;
}

}  // namespace brx1
