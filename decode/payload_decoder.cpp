#include "decode/payload_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "decode/utf8.h"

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

// A payload of 24 hexadecimal digits, one byte each: no prefix is possible ("X" and "&" are not
// digits), so every field is simply its digits' value.
bool DecodeDigits(std::string_view payload, RawFields& raw) {
  std::array<std::int8_t, kPayloadLength> nibbles;
  int bad = 0;
  for (int i = 0; i < kPayloadLength; ++i) {
    nibbles[i] = kHexDigit[static_cast<unsigned char>(payload[static_cast<std::size_t>(i)])];
    bad |= nibbles[i];
  }
  if (bad < 0) return false;
  for (int c = 0; c < kChannelsInUse; ++c) {
    const ChannelSpec& channel = kChannels[static_cast<std::size_t>(c)];
    std::uint32_t value = 0;
    for (int k = 0; k < channel.digits; ++k)
      value = (value << 4) | static_cast<std::uint32_t>(nibbles[channel.firstPosition - 1 + k]);
    raw.set(c, value);
  }
  return true;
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
  const ChannelSpec* spec = FindChannel(channel);
  if (spec == nullptr) return 0.0;
  const std::uint32_t number = raw[channel];
  if (number < 256) return ValuesOfBytes()[static_cast<std::size_t>(spec->scaling)][number];
  return ScaleRaw(spec->scaling, static_cast<std::int32_t>(number));
}

DecodedPayload DecodePayload(std::string_view payload) {
  DecodedPayload decoded;
  if (payload.size() == kPayloadLength && DecodeDigits(payload, decoded.raw)) {
    decoded.valid = true;
    return decoded;
  }
  // Any other payload: cut the fields by characters and read each with HexToLong's rules.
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
    const ChannelSpec& channel = kChannels[static_cast<std::size_t>(c)];
    // The fields hold at most six digits, so the number always fits the field's bytes.
    const auto number =
        static_cast<std::uint32_t>(HexToLong(fieldText(channel.firstPosition, channel.digits)));
    decoded.raw.set(c, number);
  }
  return decoded;
}

}  // namespace brx1
