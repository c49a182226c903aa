#include "decode/payload_decoder.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "decode/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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

// Every raw byte's temperature, computed once at start: the formula needs a logarithm and the
// scanner meets it for every frame.
const std::array<double, 256> kCelsiusOfRaw = [] {
  std::array<double, 256> values{};
  for (int raw = 0; raw < 256; ++raw) values[raw] = ThermistorCelsius(raw);
  return values;
}();

// The values of 24 hexadecimal digits; false when any character is not one.
bool HexDigitValues(const char* digits, std::array<std::int8_t, kPayloadLength>& nibbles) {
#if defined(__SSE2__)
  // Two overlapping blocks of 16 cover the 24 digits.
  alignas(16) std::int8_t values[32];
  int invalid = 0;
  for (int offset : {0, 8}) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + offset));
    // Unsigned "x - base < count" as a signed comparison after moving the range to -128.
    auto inRange = [](__m128i x, char base, char count) {
      const __m128i shifted = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(base + 128)));
      return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + count)));
    };
    const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i isDigit = inRange(v, '0', 10);
    const __m128i isLetter = inRange(lower, 'a', 6);
    const __m128i digit = _mm_and_si128(isDigit, _mm_sub_epi8(v, _mm_set1_epi8('0')));
    const __m128i letter = _mm_and_si128(isLetter, _mm_sub_epi8(lower, _mm_set1_epi8('a' - 10)));
    _mm_store_si128(reinterpret_cast<__m128i*>(values + offset + (offset ? 8 : 0)),
                    _mm_or_si128(digit, letter));
    invalid |= ~_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) & 0xFFFF;
  }
  std::memcpy(nibbles.data(), values, 16);
  std::memcpy(nibbles.data() + 16, values + 24, 8);
  return invalid == 0;
#else
  int bad = 0;
  for (int i = 0; i < kPayloadLength; ++i) {
    nibbles[i] = kHexDigit[static_cast<unsigned char>(digits[i])];
    bad |= nibbles[i];
  }
  return bad >= 0;
#endif
}

// One field of a payload of plain digits, scaled. The layout is known when compiling, so each
// field becomes a few shifts and one multiplication.
template <PayloadField kField>
double ScaledField(const std::array<std::int8_t, kPayloadLength>& nibbles) {
  std::int32_t raw = 0;
  for (int i = 0; i < kField.digits; ++i) raw = (raw << 4) | nibbles[kField.firstPosition - 1 + i];
  if constexpr (kField.scaling == Scaling::Thermistor)
    return kCelsiusOfRaw[static_cast<std::size_t>(raw)];
  else
    return ScaleRaw(kField.scaling, raw);
}

template <std::size_t... kChannel>
void DecodeDigits(const std::array<std::int8_t, kPayloadLength>& nibbles,
                  std::array<double, kChannelSlots>& values, std::index_sequence<kChannel...>) {
  ((values[kChannel] = ScaledField<kPayloadLayout[kChannel]>(nibbles)), ...);
}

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

double ThermistorFromTable(std::int32_t raw) {
  return (raw >= 0 && raw <= 255) ? kCelsiusOfRaw[static_cast<std::size_t>(raw)]
                                  : ThermistorCelsius(raw);
}

bool IsCleanPayload(std::string_view payload) {
  if (payload.size() != kPayloadLength) return false;
  for (char c : payload)
    if (HexDigitValue(c) < 0) return false;
  return true;
}

bool DecodePayloadValues(std::string_view payload, std::array<double, kChannelSlots>& values) {
  if (payload.size() == kPayloadLength) {
    // The usual case: plain digits, one byte each. No prefix is possible ("X" and "&" are not
    // digits), so every field is simply its digits' value.
    std::array<std::int8_t, kPayloadLength> nibbles;
    if (HexDigitValues(payload.data(), nibbles)) {
      DecodeDigits(nibbles, values, std::make_index_sequence<kChannelsInUse>());
      return true;
    }
  }
  // Any other payload: cut the fields by characters and read each with HexToLong's rules.
  std::vector<std::size_t> starts;
  starts.reserve(kPayloadLength + 1);
  const auto* bytes = reinterpret_cast<const unsigned char*>(payload.data());
  for (std::size_t i = 0; i < payload.size();) {
    starts.push_back(i);
    i += bytes[i] < 0x80 ? 1 : Utf8SequenceLength(bytes + i, payload.size() - i);
  }
  starts.push_back(payload.size());
  auto field_text = [&](int first, int digits) {
    const std::size_t last = starts.size() - 1;  // index of the end offset
    const std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(first - 1), last);
    const std::size_t to = std::min<std::size_t>(from + static_cast<std::size_t>(digits), last);
    return payload.substr(starts[from], starts[to] - starts[from]);
  };
  for (int c = 0; c < kChannelsInUse; ++c) {
    const PayloadField& field = kPayloadLayout[c];
    values[c] = ScaleRaw(field.scaling, HexToLong(field_text(field.firstPosition, field.digits)));
  }
  return false;
}

void DecodePayload(TelemetryTables& tables, int n) {
  FrameRecord& frame = tables.FrameTable[n];
  DecodePayloadValues(frame.Payload, frame.Values);
}

}  // namespace brx1
