// The payload field decoder: 24 hexadecimal digits of a beacon frame into twelve channel values.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "decode/telemetry_tables.h"

namespace brx1 {

inline constexpr int kPayloadLength = 24;  // characters after the marker "BRX1"

// How a channel's raw field becomes its value.
enum class Scaling {
  ModeBits,          // bits 0-4 of the first byte
  SafeCauseBits,     // bits 5-7 of the first byte, 0 to 7
  BatteryVolts,      // (10 / 255) x raw
  BatteryMilliamps,  // 15.748 x raw
  Thermistor,        // divider reading to degrees Celsius
  Raw,               // counts, kept as they are
};

// Where channel c sits in the payload: 1-based first character and number of digits.
struct PayloadField {
  int firstPosition;
  int digits;
  Scaling scaling;
};

// The payload layout, in channel order. Characters 23 and 24 carry nothing the beacon documents.
inline constexpr std::array<PayloadField, kChannelsInUse> kPayloadLayout = {{
    {1, 2, Scaling::ModeBits},
    {1, 2, Scaling::SafeCauseBits},
    {3, 2, Scaling::BatteryVolts},
    {5, 2, Scaling::BatteryMilliamps},
    {7, 2, Scaling::Thermistor},
    {9, 2, Scaling::Raw},
    {11, 1, Scaling::Raw},  // tx times
    {12, 1, Scaling::Raw},  // reboots
    {13, 1, Scaling::Raw},  // rx commands
    {14, 1, Scaling::Raw},  // overcurrent outbreaks
    {15, 6, Scaling::Raw},  // on-board timer, ticks of 2 seconds
    {21, 2, Scaling::Raw},  // MOBC current
}};

// Reads text as a hexadecimal number: an optional "0x" or "&H" prefix (either case), then the
// longest run of hexadecimal digits; anything after the run is ignored and an empty run reads 0.
// Never fails; a run longer than eight digits keeps its last 32 bits.
std::int32_t HexToLong(std::string_view text);

// Battery temperature in degrees Celsius from the divider's raw byte (Steinhart-Hart). Raw 0
// gives 0 (no conversion); raw 255 means an open sensor and gives NaN, as does any raw outside
// 0 to 255.
double ThermistorCelsius(int raw);

// ThermistorCelsius from a table made once (the formula needs a logarithm).
double ThermistorFromTable(std::int32_t raw);

// Channel value of `raw` under the channel's scaling.
inline double ScaleRaw(Scaling scaling, std::int32_t raw) {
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
      return ThermistorFromTable(raw);
    case Scaling::Raw:
      break;
  }
  return raw;
}

// Decodes a payload of 24 characters (UTF-8, counted in characters) into values[0..11]. Each
// field is read on its own, so a character that is not a hexadecimal digit affects only the
// field that holds it.
// Returns whether the payload was clean (see IsCleanPayload).
bool DecodePayloadValues(std::string_view payload, std::array<double, kChannelSlots>& values);

// Decodes the payload of frame slot n into that slot's values.
void DecodePayload(TelemetryTables& tables, int n);

// True when every byte of the payload is a hexadecimal digit (the frame decoded cleanly).
bool IsCleanPayload(std::string_view payload);

}  // namespace brx1
