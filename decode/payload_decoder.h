// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The payload field decoder: the 24 hexadecimal digits of a beacon frame into the raw numbers of
// its twelve channel fields, and those into engineering values through the channel table.
//
// A frame keeps the raw numbers, not the values: they take 14 bytes where twelve doubles take 96,
// and every value is a table lookup or one multiplication away.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "decode/channel_table.h"

namespace brx1 {

// Bytes each channel's raw number takes in RawFields: a field of d hexadecimal digits needs
// ceil(d / 2), so channel 10's six digits take three and every other field one.
inline constexpr std::array<int, kChannelsInUse + 1> kRawOffsets = [] {
  std::array<int, kChannelsInUse + 1> offsets{};
  for (int c = 0; c < kChannelsInUse; ++c)
    offsets[c + 1] = offsets[c] + (kChannels[static_cast<std::size_t>(c)].digits + 1) / 2;
  return offsets;
}();

// The raw numbers of one payload's fields, channel by channel, little-endian in as few bytes as
// the fields need.
class RawFields {
 public:
  std::uint32_t operator[](int channel) const {
    std::uint32_t raw = 0;
    for (int b = kRawOffsets[channel + 1] - 1; b >= kRawOffsets[channel]; --b)
      raw = (raw << 8) | bytes_[static_cast<std::size_t>(b)];
    return raw;
  }
  // Stores the raw number of a field; the field's digits bound it, so nothing is cut.
  void set(int channel, std::uint32_t raw) {
    for (int b = kRawOffsets[channel]; b < kRawOffsets[channel + 1]; ++b, raw >>= 8)
      bytes_[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(raw);
  }
  bool operator==(const RawFields&) const = default;

  // The bytes as stored: channel c's number little-endian from byte kRawOffsets[c] on.
  static constexpr int kBytes = kRawOffsets[kChannelsInUse];
  std::array<std::uint8_t, kBytes>& bytes() { return bytes_; }

 private:
  std::array<std::uint8_t, kBytes> bytes_{};
};

struct DecodedPayload {
  RawFields raw;
  bool valid = false;  // all 24 characters are hexadecimal digits
};

// Reads text as a hexadecimal number: an optional "0x" or "&H" prefix (either case), then the
// longest run of hexadecimal digits; anything after the run is ignored and an empty run reads 0.
// Never fails; a run longer than eight digits keeps its last 32 bits.
std::int32_t HexToLong(std::string_view text);

// Battery temperature in degrees Celsius from the divider's raw byte (Steinhart-Hart). Raw 0
// gives 0 (no conversion); raw 255 means an open sensor and gives NaN, as does any raw outside
// 0 to 255.
double ThermistorCelsius(int raw);

// The value of a raw number under a scaling, computed by the scaling's formula.
double ScaleRaw(Scaling scaling, std::int32_t raw);

// Channel c's value (0 to 17) from a frame's raw numbers; 0 for the unused channels 12 to 17.
// Raw numbers of one byte come from tables made once by ScaleRaw, so the values are those of the
// formulas to the bit.
double ChannelValue(const RawFields& raw, int channel);

// Cuts a payload of 24 characters (UTF-8, counted in characters) into its fields and reads each
// with HexToLong into `raw`. Each field is read on its own, so a character that is not a
// hexadecimal digit affects only the field that holds it. Returns whether all 24 characters are
// hexadecimal digits.
//
// A payload of 24 digits, the usual one, is read by DecodeDigits, or from the AVX2 set on by its
// vector twin DecodeDigitsVector, which pays for itself: 18.2 -> 3.0 ns a payload on the 64 MiB
// benchmark log's payloads (bench/decode_bench DecodeFields, medians of 5 runs).
bool DecodeFields(std::string_view payload, RawFields& raw);

// The same as one value. (The numbers go straight into their place through DecodeFields: a
// 15-byte value returned in two registers costs more to pack than the decoding.)
inline DecodedPayload DecodePayload(std::string_view payload) {
  DecodedPayload decoded;
  decoded.valid = DecodeFields(payload, decoded.raw);
  return decoded;
}

}  // namespace brx1
