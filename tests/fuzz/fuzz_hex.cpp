// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The payload decoder on arbitrary text against the plain restatement of its rules: HexToLong, and
// DecodeFields (the plain digits and their vector twin) with every instruction set the processor
// runs.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decode/payload_decoder.h"
#include "fuzz_check.h"
#include "reference_text.h"
#include "tests/support/instruction_sets.h"

namespace {

// Each field's raw number as its characters read, and whether the text is 24 hexadecimal digits.
void CheckFields(std::string_view text, const brx1::RawFields& raw, bool valid) {
  const std::vector<std::string> characters = brx1::reference::Characters(text);
  constexpr std::string_view kDigits = "0123456789abcdefABCDEF";
  bool digits = characters.size() == brx1::kPayloadLength;
  for (const std::string& c : characters)
    digits = digits && c.size() == 1 && kDigits.find(c[0]) != std::string_view::npos;
  FUZZ_CHECK(valid == digits);
  for (int channel = 0; channel < brx1::kChannelsInUse; ++channel) {
    const brx1::ChannelEntry& entry = brx1::kChannels[static_cast<std::size_t>(channel)];
    std::string field;
    for (int k = 0; k < entry.digits; ++k) {
      const auto at = static_cast<std::size_t>(entry.firstPosition - 1 + k);
      if (at < characters.size() && at < brx1::kPayloadLength) field += characters[at];
    }
    FUZZ_CHECK(raw[channel] == static_cast<std::uint32_t>(brx1::reference::HexToLong(field)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(brx1::HexToLong(text) == brx1::reference::HexToLong(text));

  static const std::vector<brx1::InstructionSet> sets = brx1::testing::InstructionSetsToTest();
  for (brx1::InstructionSet set : sets) {
    const brx1::testing::UsingInstructionSet using_(set);
    brx1::RawFields raw;
    const bool valid = brx1::DecodeFields(text, raw);
    CheckFields(text, raw, valid);
  }
  return 0;
}
