// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "decode/payload_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "decode/instruction_set.h"
#include "decode/utf8.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace brx1 {
namespace {

// Value of a hexadecimal digit, or -1.
constexpr std::array<std::int8_t, 256> kHexDigit = [] {
  std::array<std::int8_t, 256> table{};
  for (auto& entry : table) entry = -1;
  for (int d = 0; d < 10; ++d) table['0' + d] = static_cast<std::int8_t>(d);
  for (int d = 0; d < 6; ++d) {
    table['A' + d] = static_cast<std::int8_t>(10 + d);
    table['a' + d] = static_cast<std::int8_t>(10 + d);
  }
  return table;
}();

int HexDigitValue(char c) {
  return kHexDigit[static_cast<unsigned char>(c)];
}

char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Every scaling's value of every one-byte raw number, made once: the thermistor's formula needs a
// logarithm, and readers ask for values frame after frame.
using ByteValues = std::array<std::array<double, 256>, kScalings>;
const ByteValues& ValuesOfBytes() {
  static const ByteValues values = [] {
    ByteValues table{};
    for (int s = 0; s < kScalings; ++s)
      for (int raw = 0; raw < 256; ++raw) table[s][raw] = ScaleRaw(static_cast<Scaling>(s), raw);
    return table;
  }();
  return values;
}

// Any other payload: the fields cut by characters and each read with HexToLong's rules. Returns
// false: the payload is not 24 digits. Called last, so that the usual case pays nothing for it.
[[gnu::cold]] bool DecodeByCharacters(std::string_view payload, RawFields& raw) {
  std::array<std::size_t, kPayloadLength + 1> starts{};
  std::size_t characters = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(payload.data());
  for (std::size_t i = 0; i < payload.size() && characters < kPayloadLength;) {
    starts[characters++] = i;
    i += bytes[i] < 0x80 ? 1 : Utf8SequenceLength(bytes + i, payload.size() - i);
    starts[characters] = i;
  }
  auto fieldText = [&](int first, int digits) {
    const std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(first - 1), characters);
    const std::size_t to =
        std::min<std::size_t>(from + static_cast<std::size_t>(digits), characters);
    return payload.substr(starts[from], starts[to] - starts[from]);
  };
  for (int c = 0; c < kChannelsInUse; ++c) {
    const ChannelEntry& channel = kChannels[static_cast<std::size_t>(c)];
    // The fields hold at most six digits, so the number always fits the field's bytes.
    raw.set(
        c, static_cast<std::uint32_t>(HexToLong(fieldText(channel.firstPosition, channel.digits))));
  }
  return false;
}

// For each byte of RawFields, the payload characters that hold its high and its low digit. A
// field's last digit is the low digit of its first byte, and so on towards its first digit; a
// field of odd length leaves the high digit of its last byte empty (kNoDigit).
struct ByteDigits {
  int high, low;
};
constexpr int kNoDigit = kPayloadLength;
constexpr std::array<ByteDigits, RawFields::kBytes> kByteDigits = [] {
  std::array<ByteDigits, RawFields::kBytes> digits{};
  for (int c = 0; c < kChannelsInUse; ++c) {
    const ChannelEntry& channel = kChannels[static_cast<std::size_t>(c)];
    const int first = channel.firstPosition - 1;
    for (int b = kRawOffsets[c]; b < kRawOffsets[c + 1]; ++b) {
      const int low = first + channel.digits - 1 - 2 * (b - kRawOffsets[c]);
      digits[static_cast<std::size_t>(b)] = {low - 1 >= first ? low - 1 : kNoDigit, low};
    }
  }
  return digits;
}();

// A payload of 24 bytes read as 24 hexadecimal digits: no prefix is possible ("X" and "&" are
// not digits), so every field is simply its digits' value. When a byte is not a digit, the
// payload is read by characters after all. A call of its own: inlined, it made DecodeFields save
// and restore registers on the way to the vector twin as well (4.6 -> 3.6 ns a payload).
[[gnu::noinline]] bool DecodeDigits(std::string_view text, RawFields& raw) {
  const char* payload = text.data();
  std::array<std::int8_t, kPayloadLength + 1> nibbles;  // and kNoDigit's, 0
  int bad = 0;
  for (int i = 0; i < kPayloadLength; ++i) {
    nibbles[i] = kHexDigit[static_cast<unsigned char>(payload[i])];
    bad |= nibbles[i];
  }
  nibbles[kNoDigit] = 0;
  for (std::size_t b = 0; b < kByteDigits.size(); ++b)
    raw.bytes()[b] =
        static_cast<std::uint8_t>(nibbles[kByteDigits[b].high] << 4 | nibbles[kByteDigits[b].low]);
  return bad >= 0 || DecodeByCharacters(text, raw);
}

#if defined(__x86_64__)
// The same in vector registers: all digits checked and converted at once, and each byte's two
// digits fetched by pshufb from the table above.
//
// What it is worth: see DecodeFields in payload_decoder.h.
constexpr int kFirstHalf = 16;  // characters in the first register
struct DigitOrders {
  std::array<std::uint8_t, 16> highFromFirst, highFromLast, lowFromFirst, lowFromLast;
};
constexpr DigitOrders kDigitOrders = [] {
  DigitOrders orders{};
  auto place = [](int digit, std::uint8_t& fromFirst, std::uint8_t& fromLast) {
    // 0x80 gives pshufb's zero.
    fromFirst = digit < kFirstHalf ? static_cast<std::uint8_t>(digit) : 0x80;
    fromLast = digit >= kFirstHalf && digit != kNoDigit
                   ? static_cast<std::uint8_t>(digit - kFirstHalf)
                   : 0x80;
  };
  for (std::size_t b = 0; b < 16; ++b) {
    const ByteDigits digits =
        b < kByteDigits.size() ? kByteDigits[b] : ByteDigits{kNoDigit, kNoDigit};
    place(digits.high, orders.highFromFirst[b], orders.highFromLast[b]);
    place(digits.low, orders.lowFromFirst[b], orders.lowFromLast[b]);
  }
  return orders;
}();

#define BRX1_TARGET_SSSE3 __attribute__((target("ssse3")))

// The digits' values, and which bytes are digits (either case).
BRX1_TARGET_SSSE3 inline __m128i DigitValues(__m128i c, __m128i& isDigit) {
  const __m128i decimal = _mm_sub_epi8(c, _mm_set1_epi8('0'));
  const __m128i isDecimal = _mm_cmpeq_epi8(_mm_min_epu8(decimal, _mm_set1_epi8(9)), decimal);
  const __m128i letter =
      _mm_sub_epi8(_mm_and_si128(c, _mm_set1_epi8(static_cast<char>(0xDF))), _mm_set1_epi8('A'));
  const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  isDigit = _mm_or_si128(isDecimal, isLetter);
  return _mm_or_si128(_mm_and_si128(decimal, isDecimal),
                      _mm_and_si128(_mm_add_epi8(letter, _mm_set1_epi8(10)), isLetter));
}

BRX1_TARGET_SSSE3 bool DecodeDigitsVector(std::string_view text, RawFields& raw) {
  const char* payload = text.data();
  __m128i firstIsDigit, lastIsDigit;
  const __m128i first =
      DigitValues(_mm_loadu_si128(reinterpret_cast<const __m128i*>(payload)), firstIsDigit);
  const __m128i last = DigitValues(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(payload + kFirstHalf)), lastIsDigit);
  auto order = [](const std::array<std::uint8_t, 16>& o) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(o.data()));
  };
  const __m128i high = _mm_or_si128(_mm_shuffle_epi8(first, order(kDigitOrders.highFromFirst)),
                                    _mm_shuffle_epi8(last, order(kDigitOrders.highFromLast)));
  const __m128i low = _mm_or_si128(_mm_shuffle_epi8(first, order(kDigitOrders.lowFromFirst)),
                                   _mm_shuffle_epi8(last, order(kDigitOrders.lowFromLast)));
  // Digits are below 16, so shifting 16-bit lanes moves no bits between bytes.
  const __m128i bytes = _mm_or_si128(_mm_slli_epi16(high, 4), low);
  alignas(16) std::uint8_t stored[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(stored), bytes);
  std::memcpy(raw.bytes().data(), stored, RawFields::kBytes);
  const bool digits =
      _mm_movemask_epi8(firstIsDigit) == 0xFFFF && (_mm_movemask_epi8(lastIsDigit) & 0xFF) == 0xFF;
  return digits || DecodeByCharacters(text, raw);
}
#endif

}  // namespace

std::int32_t HexToLong(std::string_view text) {
  std::string_view digits = text;
  if (text.size() >= 2) {
    const char first = AsciiUpper(text[0]);
    const char second = AsciiUpper(text[1]);
    if ((first == '0' && second == 'X') || (first == '&' && second == 'H')) digits.remove_prefix(2);
  }
  std::uint32_t value = 0;
  for (char c : digits) {
    const int d = HexDigitValue(c);
    if (d < 0) break;
    value = (value << 4) | static_cast<std::uint32_t>(d);
  }
  return static_cast<std::int32_t>(value);
}

double ThermistorCelsius(int raw) {
  if (raw < 0 || raw >= 255) return std::numeric_limits<double>::quiet_NaN();
  // Divider reading to the thermistor's resistance, on the scale the coefficients expect.
  const double r = (raw * 100.0 / 255.0) * (1.0 / (1.0 - raw / 255.0));
  if (!(r > 0.0)) return raw;
  constexpr double kA = 0.00231572346447;
  constexpr double kB = 0.00022160400637;
  constexpr double kC = 1.7666135e-7;
  const double lnR = std::log(r);
  return 1.0 / (kA + kB * lnR + kC * lnR * lnR * lnR) - 273.15;
}

double ScaleRaw(Scaling scaling, std::int32_t raw) {
  switch (scaling) {
    case Scaling::ModeBits:
      return raw & 0x1F;
    case Scaling::SafeCauseBits:
      return (raw & 0xE0) / 32;
    case Scaling::BatteryVolts:
      return (10.0 / 255.0) * raw;
    case Scaling::BatteryMilliamps:
      return 15.748 * raw;
    case Scaling::Thermistor:
      return ThermistorCelsius(raw);
    case Scaling::Raw:
      break;
  }
  return raw;
}

double ChannelValue(const RawFields& raw, int channel) {
  const ChannelEntry* entry = FindChannel(channel);
  if (entry == nullptr) return 0.0;
  const std::uint32_t number = raw[channel];
  if (number < 256) return ValuesOfBytes()[static_cast<std::size_t>(entry->scaling)][number];
  return ScaleRaw(entry->scaling, static_cast<std::int32_t>(number));
}

bool DecodeFields(std::string_view payload, RawFields& raw) {
  if (payload.size() != kPayloadLength) return DecodeByCharacters(payload, raw);
#if defined(__x86_64__)
  if (ChosenInstructionSet() >= InstructionSet::kAvx2) return DecodeDigitsVector(payload, raw);
#endif
  return DecodeDigits(payload, raw);
}

}  // namespace brx1
