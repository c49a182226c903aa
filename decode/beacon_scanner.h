// The beacon text scanner: finds beacon frames and their time stamps in a Morse decoder's output.
//
// A beacon line, once upper-cased and stripped of blanks, reads
//     [hh:mmUTC] ... BRX1 <24 payload characters><line end>
// A time of five characters just before "UTC" becomes the current time stamp, which the frames of
// that line and of the lines after it carry until another time comes along. A line is accepted
// when exactly 24 characters follow its first "BRX1"; whether they are hexadecimal digits is the
// field decoder's matter.
//
// The scanner is a state machine over bytes, so the same code serves a whole text held in memory
// (the window) and a stream read in chunks (the command line), and gives the same frames for
// both: a line may be split anywhere, even inside a character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "decode/payload_decoder.h"
#include "decode/telemetry_tables.h"
#include "decode/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brx1 {

class BeaconScanner {
 public:
  // Scans the next bytes of the input and calls sink(payload, timeStamp) for every accepted line,
  // in input order. Returns how many bytes it consumed: all of them when atEnd is true (which also
  // ends the last line), otherwise all but an unfinished UTF-8 sequence at the very end, which the
  // caller presents again at the start of the next call.
  template <class Sink>
  std::size_t scan(std::string_view input, bool atEnd, Sink&& sink);

  // Turns the short-line fast path off, so that tests can check it against the general one.
  void useGeneralPathOnly() { fastPathEnabled_ = false; }

 private:
  // Bit k of each mask describes byte k of a 64-byte window that starts at a line's start.
  struct WindowMasks {
    std::uint64_t lineEnd;   // CR or LF
    std::uint64_t blank;     // the space character
    std::uint64_t nonAscii;  // bytes of 0x80 and above
    std::uint64_t letterC;   // 'C' or 'c', the end of "UTC"
    std::uint64_t letterX;   // 'X' or 'x', the heart of the marker
  };
  static constexpr std::size_t kWindow = 64;
  static WindowMasks ComputeMasks(const unsigned char* window);
  // Scans a whole ASCII line of `length` bytes held in `window` (blanks and all).
  template <class Sink>
  void scanShortLine(const unsigned char* window, std::size_t length, const WindowMasks& masks,
                     Sink& sink);

  static constexpr std::string_view kMarker = "BRX1";
  static constexpr std::size_t kStampLength = 5;

  // A character packed into 32 bits: ASCII as its byte (upper-cased), otherwise its bytes with
  // the first in the low byte. Packing loses nothing, since only ASCII bytes can be below 0x80.
  static std::uint32_t Pack(const unsigned char* p, std::size_t length);
  static void AppendPacked(std::string& out, std::uint32_t packed);

  void takeCharacter(std::uint32_t packed, const unsigned char* bytes, std::size_t length);
  template <class Sink>
  void endLine(Sink& sink);
  // Steps over the line end at p[i] (CR, LF or CR LF) and returns where the next line starts. A
  // CR at the end of the bytes at hand leaves the question of a LF to the next call.
  std::size_t skipLineEnd(const unsigned char* p, std::size_t i, std::size_t end) {
    if (p[i++] == '\r') {
      if (i == end)
        lineEndedWithCr_ = true;
      else if (p[i] == '\n')
        ++i;
    }
    return i;
  }

  // Across lines.
  std::string timeStamp_;
  bool lineEndedWithCr_ = false;  // a LF right after it belongs to the same line end
  bool fastPathEnabled_ = true;
  bool lineStarted_ = false;  // the general path has taken bytes of the current line

  // Within the current line; characters are counted after blanks are removed.
  std::uint64_t characters_ = 0;
  std::array<std::uint32_t, 8> recent_{};  // the last characters, until "UTC" was found
  int utcProgress_ = 0;                    // characters of "UTC" matched so far
  bool utcFound_ = false;
  std::size_t markerProgress_ = 0;  // characters of the marker matched so far
  bool markerFound_ = false;
  std::uint64_t afterMarker_ = 0;  // characters after the first marker
  std::string payload_;            // the first 24 of them
};

inline std::uint32_t BeaconScanner::Pack(const unsigned char* p, std::size_t length) {
  std::uint32_t packed = 0;
  for (std::size_t i = 0; i < length; ++i) packed |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return packed;
}

inline void BeaconScanner::AppendPacked(std::string& out, std::uint32_t packed) {
  // A lone lead byte (one that begins no well-formed sequence here) is stored as U+FFFD. Kept as
  // it is, it could join the bytes that follow a removed blank into a character the line never
  // held, and the payload would read back one character short. Other bytes that begin no
  // character can never join anything and are kept as they are.
  if (packed >= 0xC2 && packed <= 0xF4) {
    out.append("\xEF\xBF\xBD");
    return;
  }
  do {
    out.push_back(static_cast<char>(packed & 0xFF));
    packed >>= 8;
  } while (packed != 0);
}

inline void BeaconScanner::takeCharacter(std::uint32_t packed, const unsigned char* bytes,
                                         std::size_t length) {
  ++characters_;
  if (!utcFound_) {
    recent_[characters_ & 7] = packed;
    if (utcProgress_ == 2 && packed == 'C') {
      utcFound_ = true;
      // "UTC" begins at characters_ - 2; five characters before it make the time stamp.
      const std::uint64_t position = characters_ - 2;
      if (position > kStampLength) {
        timeStamp_.clear();
        for (std::uint64_t k = position - kStampLength; k < position; ++k)
          AppendPacked(timeStamp_, recent_[k & 7]);
      }
    } else if (utcProgress_ == 1 && packed == 'T') {
      utcProgress_ = 2;
    } else {
      utcProgress_ = packed == 'U' ? 1 : 0;
    }
  }
  if (!markerFound_) {
    if (packed == static_cast<unsigned char>(kMarker[markerProgress_])) {
      if (++markerProgress_ == kMarker.size()) {
        markerFound_ = true;
        payload_.clear();
      }
    } else {
      markerProgress_ = packed == 'B' ? 1 : 0;
    }
  } else if (++afterMarker_ <= kPayloadLength) {
    if (length == 1)
      AppendPacked(payload_, packed);
    else
      payload_.append(reinterpret_cast<const char*>(bytes), length);
  }
}

template <class Sink>
void BeaconScanner::endLine(Sink& sink) {
  if (markerFound_ && afterMarker_ == kPayloadLength)
    sink(std::string_view(payload_), std::string_view(timeStamp_));
  characters_ = 0;
  utcProgress_ = 0;
  utcFound_ = false;
  markerProgress_ = 0;
  markerFound_ = false;
  afterMarker_ = 0;
  lineStarted_ = false;
}

// Set bits of a word. The portable x86-64 target has no popcount instruction, and the library
// call the compiler would make instead costs more than these few operations.
inline int CountBits(std::uint64_t v) {
#if defined(__POPCNT__)
  return __builtin_popcountll(v);
#endif
  v = v - ((v >> 1) & 0x5555555555555555ULL);
  v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((v * 0x0101010101010101ULL) >> 56);
}

// Copies the 24 bytes at from upper-cased to to.
inline void UpperAscii(const unsigned char* from, char* to) {
#if defined(__SSE2__)
  auto upper = [](const unsigned char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // 'a' to 'z' moved to -128..-103 so that one signed comparison finds them.
    const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>('a' + 128)));
    const __m128i isLower = _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + 26)));
    return _mm_sub_epi8(v, _mm_and_si128(isLower, _mm_set1_epi8(32)));
  };
  alignas(16) char buffer[32];
  _mm_store_si128(reinterpret_cast<__m128i*>(buffer), upper(from));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + 8), upper(from + 8));  // overlaps
  std::memcpy(to, buffer, kPayloadLength);
#else
  for (std::size_t i = 0; i < kPayloadLength; ++i)
    to[i] = static_cast<char>((from[i] >= 'a' && from[i] <= 'z') ? from[i] - 32 : from[i]);
#endif
}

inline BeaconScanner::WindowMasks BeaconScanner::ComputeMasks(const unsigned char* window) {
  WindowMasks m{};
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), blank = _mm_set1_epi8(' ');
  const __m128i caseBit = _mm_set1_epi8(0x20), c = _mm_set1_epi8('c'), x = _mm_set1_epi8('x');
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16 * k));
    const __m128i folded = _mm_or_si128(v, caseBit);  // 'C' and 'c' both become 'c'
    const int shift = 16 * k;
    auto bits = [&](__m128i mask) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(mask)) & 0xFFFF)
             << shift;
    };
    m.lineEnd |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    m.blank |= bits(_mm_cmpeq_epi8(v, blank));
    m.nonAscii |= bits(v);
    m.letterC |= bits(_mm_cmpeq_epi8(folded, c));
    m.letterX |= bits(_mm_cmpeq_epi8(folded, x));
  }
#else
  for (std::size_t k = 0; k < kWindow; ++k) {
    const unsigned char b = window[k];
    const std::uint64_t bit = std::uint64_t{1} << k;
    if (b == '\n' || b == '\r') m.lineEnd |= bit;
    if (b == ' ') m.blank |= bit;
    if (b >= 0x80) m.nonAscii |= bit;
    if ((b | 0x20) == 'c') m.letterC |= bit;
    if ((b | 0x20) == 'x') m.letterX |= bit;
  }
#endif
  return m;
}

template <class Sink>
void BeaconScanner::scanShortLine(const unsigned char* window, std::size_t length,
                                  const WindowMasks& masks, Sink& sink) {
  // Work on positions of non-blank bytes: the n-th set bit of `chars` is the n-th character of
  // the normalised line, so neighbours in the normalised text are neighbouring set bits.
  const std::uint64_t inLine = (std::uint64_t{1} << length) - 1;  // length < 64
  const std::uint64_t chars = ~masks.blank & inLine;
  auto below = [](unsigned k) { return (std::uint64_t{1} << k) - 1; };
  auto previous = [&](unsigned k) -> int {  // the character before byte k, or -1
    const std::uint64_t before = chars & below(k);
    return before ? 63 - __builtin_clzll(before) : -1;
  };
  auto is = [&](int k, char lower) { return k >= 0 && (window[k] | 0x20) == lower; };

  for (std::uint64_t candidates = masks.letterC & inLine; candidates != 0;
       candidates &= candidates - 1) {
    const unsigned c = static_cast<unsigned>(__builtin_ctzll(candidates));
    const int t = previous(c);
    if (!is(t, 't')) continue;
    const int u = previous(static_cast<unsigned>(t));
    if (!is(u, 'u')) continue;
    // The first "UTC"; five characters before it make the time stamp.
    std::uint64_t stampChars = chars & below(static_cast<unsigned>(u));
    if (CountBits(stampChars) >= static_cast<int>(kStampLength)) {
      char stamp[kStampLength];
      const int last = 63 - __builtin_clzll(stampChars);
      constexpr std::uint64_t kFive = (std::uint64_t{1} << kStampLength) - 1;
      if (last >= 4 && ((stampChars >> (last - 4)) & kFive) == kFive) {
        // The usual "hh:mm": five characters in a row.
        std::memcpy(stamp, window + last - 4, kStampLength);
      } else {
        for (std::size_t n = kStampLength; n-- > 0;) {
          const int k = 63 - __builtin_clzll(stampChars);
          stamp[n] = static_cast<char>(window[k]);
          stampChars &= ~(std::uint64_t{1} << k);
        }
      }
      for (char& ch : stamp)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
      if (timeStamp_.size() == kStampLength)
        std::memcpy(timeStamp_.data(), stamp, kStampLength);
      else
        timeStamp_.assign(stamp, kStampLength);
    }
    break;
  }

  for (std::uint64_t candidates = masks.letterX & inLine; candidates != 0;
       candidates &= candidates - 1) {
    const unsigned x = static_cast<unsigned>(__builtin_ctzll(candidates));
    const int r = previous(x);
    if (!is(r, 'r') || !is(previous(static_cast<unsigned>(r)), 'b')) continue;
    const std::uint64_t after = chars & ~below(x) & ~(std::uint64_t{1} << x);
    if (after == 0) continue;
    const unsigned one = static_cast<unsigned>(__builtin_ctzll(after));
    if (window[one] != '1') continue;
    // The first marker decides: exactly 24 characters must follow it.
    std::uint64_t payloadChars = after & ~(std::uint64_t{1} << one);
    if (CountBits(payloadChars) != kPayloadLength) return;
    char payload[kPayloadLength];
    const unsigned first = static_cast<unsigned>(__builtin_ctzll(payloadChars));
    if (63 - __builtin_clzll(payloadChars) - first == kPayloadLength - 1) {
      // The payload has no blanks inside (a common way of printing it): copy it whole.
      UpperAscii(window + first, payload);
    } else {
      for (char& ch : payload) {
        const unsigned k = static_cast<unsigned>(__builtin_ctzll(payloadChars));
        payloadChars &= payloadChars - 1;
        const unsigned char b = window[k];
        ch = static_cast<char>((b >= 'a' && b <= 'z') ? b - 32 : b);
      }
    }
    sink(std::string_view(payload, kPayloadLength), std::string_view(timeStamp_));
    return;
  }
}

template <class Sink>
std::size_t BeaconScanner::scan(std::string_view input, bool atEnd, Sink&& sink) {
  const auto* p = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t end = atEnd ? input.size() : input.size() - Utf8IncompleteTail(p, input.size());
  std::size_t i = 0;
  if (lineEndedWithCr_ && i < end) {
    if (p[i] == '\n') ++i;
    lineEndedWithCr_ = false;
  }
  while (i < end) {
    if (fastPathEnabled_ && !lineStarted_) {
      // Most lines are short and plain ASCII: decide them from a few bit masks of a 64-byte
      // window. Anything else (long lines, other characters, a line cut off by the end of this
      // chunk) takes the general path below.
      const std::size_t available = end - i;
      const unsigned char* window = p + i;
      unsigned char padded[kWindow];
      if (available < kWindow) {
        std::memcpy(padded, window, available);
        std::memset(padded + available, 0, kWindow - available);
        window = padded;
      }
      const WindowMasks masks = ComputeMasks(window);
      const std::uint64_t inInput =
          available >= kWindow ? ~std::uint64_t{0} : (std::uint64_t{1} << available) - 1;
      const std::uint64_t lineEnds = masks.lineEnd & inInput;
      const bool lastLine = lineEnds == 0 && atEnd && available < kWindow;
      if (lineEnds != 0 || lastLine) {
        const std::size_t length =
            lastLine ? available : static_cast<std::size_t>(__builtin_ctzll(lineEnds));
        if ((masks.nonAscii & ((std::uint64_t{1} << length) - 1)) == 0) {
          scanShortLine(window, length, masks, sink);
          i += length;
          if (lastLine) break;
          i = skipLineEnd(p, i, end);
          continue;
        }
      }
    }
    lineStarted_ = true;
    // Once the line is known to be rejected and its time is settled, nothing on the rest of it
    // matters: skip to its end.
    if (utcFound_ && afterMarker_ > kPayloadLength) {
      while (i < end && p[i] != '\n' && p[i] != '\r') ++i;
      if (i == end) break;
    }
    const unsigned char b = p[i];
    if (b < 0x80) {
      if (b == '\n' || b == '\r') {
        endLine(sink);
        i = skipLineEnd(p, i, end);
        continue;
      }
      if (b != ' ') {
        const unsigned char upper = (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 32) : b;
        takeCharacter(upper, &upper, 1);
      }
      ++i;
    } else {
      const std::size_t length = Utf8SequenceLength(p + i, end - i);
      takeCharacter(Pack(p + i, length), p + i, length);
      i += length;
    }
  }
  if (atEnd) {
    endLine(sink);
    lineEndedWithCr_ = false;
  }
  return end;
}

// Parses the whole text into the frame table: FrameCount becomes the number of accepted lines and
// slots 1 to FrameCount hold their payloads, time stamps and decoded values. Slots above keep
// what they held.
void DecodeInputText(std::string_view text, TelemetryTables& tables);

}  // namespace brx1
