// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "decode/payload_decoder.h"
#include "tests/support/instruction_sets.h"

namespace brx1 {
namespace {

struct HexCase {
  const char* text;
  std::int32_t value;
};

TEST(HexToLong, ReadsPrefixesAndTheLeadingRunOfDigits) {
  const HexCase cases[] = {
      {"FF", 255},
      {"ff", 255},
      {"1G", 1},
      {"G1", 0},
      {"", 0},
      {"0X", 0},
      {"&H", 0},
      {"&h1F", 31},
      {"0x1F", 31},
      {"0XAB12", 0xAB12},
      {"&HAB12", 0xAB12},
      {"0186A0", 100000},
      {"FFFFFF", 16777215},
      {"0", 0},
      {"7", 7},
      {"FFFFFFFF", -1},
      {"1FFFFFFFF", -1},
      {"0Y12", 0},
      {"12 34", 0x12},
  };
  for (const HexCase& c : cases) EXPECT_EQ(HexToLong(c.text), c.value) << c.text;
}

TEST(Thermistor, MatchesTheReferenceTemperatures) {
  const struct {
    int raw;
    double celsius;
  } cases[] = {{128, 24.88}, {64, 49.26}, {200, 0.18}, {254, -62.52}, {1, 201.01}};
  for (const auto& c : cases) EXPECT_NEAR(ThermistorCelsius(c.raw), c.celsius, 0.005) << c.raw;
  EXPECT_EQ(ThermistorCelsius(0), 0.0);
  EXPECT_TRUE(std::isnan(ThermistorCelsius(255)));  // open sensor: no reading
  EXPECT_DOUBLE_EQ(ThermistorCelsius(128), 24.88349445688675);
}

std::array<double, kChannelSlots> Decode(std::string_view payload) {
  const DecodedPayload decoded = DecodePayload(payload);
  std::array<double, kChannelSlots> values{};
  for (int c = 0; c < kChannelSlots; ++c) values[c] = ChannelValue(decoded.raw, c);
  return values;
}

TEST(DecodePayload, DecodesTheReferenceFrame) {
  const auto v = Decode("43CC40805A12300186A07F00");
  const double expected[] = {3, 2, 8.0, 1007.872, 24.88349445688675, 90, 1, 2, 3, 0, 100000, 127};
  for (int c = 0; c < kChannelsInUse; ++c) EXPECT_DOUBLE_EQ(v[c], expected[c]) << c;
  for (int c = kChannelsInUse; c < kChannelSlots; ++c) EXPECT_EQ(v[c], 0.0);
}

TEST(DecodePayload, SplitsTheFirstByteIntoModeAndCause) {
  const struct {
    const char* firstByte;
    double mode, cause;
  } cases[] = {{"FF", 31, 7}, {"E0", 0, 7}, {"1F", 31, 0}, {"Z1", 0, 0}, {"1Z", 1, 0}};
  for (const auto& c : cases) {
    const auto v = Decode(std::string(c.firstByte) + "CC40805A12300186A07F00");
    EXPECT_EQ(v[0], c.mode) << c.firstByte;
    EXPECT_EQ(v[1], c.cause) << c.firstByte;
  }
}

TEST(DecodePayload, ScalesFullScaleBytes) {
  EXPECT_DOUBLE_EQ(Decode("43FF40805A12300186A07F00")[2], 10.0);
  EXPECT_NEAR(Decode("43CCFF805A12300186A07F00")[3], 4015.74, 1e-9);
  EXPECT_EQ(Decode("43CC40005A12300186A07F00")[4], 0.0);  // the raw value, not a temperature
  EXPECT_TRUE(std::isnan(Decode("43CC40FF5A12300186A07F00")[4]));
}

TEST(DecodePayload, ReadsEachFieldOnItsOwn) {
  // A bad character spoils only its own field; prefixes apply per field.
  const auto v = Decode("43CC40805AZ2300X1234&H00");
  EXPECT_EQ(v[5], 90);
  EXPECT_EQ(v[6], 0);  // "Z"
  EXPECT_EQ(v[7], 2);
  EXPECT_EQ(v[10], 0x1234);  // "0X1234": the four characters after the prefix
  EXPECT_EQ(v[11], 0);       // "&H"
  // Fields are cut by characters: a two-byte character shifts no field.
  const auto w = Decode(
      "43CC40805A1230\xC3\xA9"
      "186A07F00");
  EXPECT_EQ(w[9], 0);
  EXPECT_EQ(w[10], 0);  // begins with the non-digit
  EXPECT_EQ(w[11], 0x7F);
}

TEST(DecodePayload, ValidPayloadIsTwentyFourHexDigits) {
  EXPECT_TRUE(DecodePayload("43cc40805a12300186a07f00").valid);
  EXPECT_FALSE(DecodePayload("43CC40805A12300186A07F0G").valid);
  EXPECT_FALSE(DecodePayload("43CC40805A12300186A07F0").valid);
  EXPECT_FALSE(DecodePayload("43CC40805A12300186A07F0\xC3\xA9").valid);
}

// The vector twin of the digits (from AVX2 on) must read every payload as the plain digits do:
// every character in every place, either case, and the bytes around the digits' ranges.
TEST(DecodeFields, EverySetReadsAsThePlainDigits) {
  const std::string reference = "43CC40805A12300186A07F00";
  std::vector<std::string> payloads = {reference, "43cc40805a12300186a07f00", std::string(24, 'F'),
                                       std::string(24, '0')};
  const char odd[] = {'G', 'g', '/', ':', '@', '`', ' ', 'x', '&', '\0', '\x80', '\xC6', '\xFF'};
  for (std::size_t at = 0; at < reference.size(); ++at)
    for (char c : odd) {
      std::string payload = reference;
      payload[at] = c;
      payloads.push_back(payload);
    }
  for (const std::string& payload : payloads) {
    RawFields plain;
    bool plainValid;
    {
      const testing::UsingInstructionSet none(InstructionSet::kNone);
      plainValid = DecodeFields(payload, plain);
    }
    for (InstructionSet set : testing::InstructionSetsToTest()) {
      const testing::UsingInstructionSet using_(set);
      RawFields raw;
      EXPECT_EQ(DecodeFields(payload, raw), plainValid) << testing::NameOf(set) << " " << payload;
      EXPECT_EQ(raw, plain) << testing::NameOf(set) << " " << payload;
    }
  }
}

// Values are computed from the raw numbers on every read; through the byte tables they must be
// the formulas' values to the bit.
TEST(ChannelValue, EqualsTheScalingFormulaForEveryByte) {
  for (int c = 0; c < kChannelsInUse; ++c) {
    if (kChannels[c].digits > 2) continue;
    for (std::uint32_t raw = 0; raw < 256; ++raw) {
      RawFields fields;
      fields.set(c, raw);
      const double formula = ScaleRaw(kChannels[c].scaling, static_cast<std::int32_t>(raw));
      const double value = ChannelValue(fields, c);
      if (std::isnan(formula))
        EXPECT_TRUE(std::isnan(value)) << c << " " << raw;
      else
        EXPECT_EQ(value, formula) << c << " " << raw;
    }
  }
  RawFields timer;
  timer.set(10, 0xFFFFFF);
  EXPECT_EQ(ChannelValue(timer, 10), 16777215.0);
  EXPECT_EQ(ChannelValue(timer, 9), 0.0);  // fields are kept apart
  EXPECT_EQ(ChannelValue(timer, 11), 0.0);
  EXPECT_EQ(ChannelValue(timer, 12), 0.0);
}

}  // namespace
}  // namespace brx1
