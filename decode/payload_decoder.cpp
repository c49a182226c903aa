#include "decode/payload_decoder.h"

#include <cmath>
#include <limits>
#include <vector>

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

// Every raw byte's temperature, computed once: the thermistor formula needs a logarithm and the
// scanner meets it for every frame.
const std::array<double, 256>& ThermistorTable() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> values{};
    for (int raw = 0; raw < 256; ++raw) values[raw] = ThermistorCelsius(raw);
    return values;
  }();
  return table;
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
  return (raw >= 0 && raw <= 255) ? ThermistorTable()[static_cast<std::size_t>(raw)]
                                  : ThermistorCelsius(raw);
}

bool IsCleanPayload(std::string_view payload) {
  if (payload.size() != kPayloadLength) return false;
  for (char c : payload)
    if (HexDigitValue(c) < 0) return false;
  return true;
}

void DecodePayloadValues(std::string_view payload, std::array<double, kChannelSlots>& values) {
  if (payload.size() == kPayloadLength) {
    // The usual case: plain digits, one byte each. No prefix is possible ("X" and "&" are not
    // digits), so every field is simply its digits' value.
    std::array<std::int32_t, kPayloadLength> nibbles;
    int bad = 0;
    for (int i = 0; i < kPayloadLength; ++i) {
      nibbles[i] = HexDigitValue(payload[i]);
      bad |= nibbles[i];
    }
    if (bad >= 0) {
      const std::array<double, 256>& celsius = ThermistorTable();
      for (int c = 0; c < kChannelsInUse; ++c) {
        const PayloadField& field = kPayloadLayout[c];
        std::int32_t raw = 0;
        for (int i = 0; i < field.digits; ++i)
          raw = (raw << 4) | nibbles[field.firstPosition - 1 + i];
        values[c] = field.scaling == Scaling::Thermistor ? celsius[static_cast<std::size_t>(raw)]
                                                         : ScaleRaw(field.scaling, raw);
      }
      return;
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
}

void DecodePayload(TelemetryTables& tables, int n) {
  FrameRecord& frame = tables.FrameTable[n];
  DecodePayloadValues(frame.Payload, frame.Values);
}

}  // namespace brx1
