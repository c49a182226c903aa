// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// DecodeInputText on arbitrary bytes, against the plain restatement of the line rules: the same
// frames, payloads and time stamps in the same order, every value as its field reads, and the
// slots above the frame count left as they were; with the fast paths of every instruction set
// the processor runs, and without.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "decode/beacon_scanner.h"
#include "decode/payload_decoder.h"
#include "decode/telemetry_tables.h"
#include "fuzz_check.h"
#include "reference_text.h"
#include "tests/support/instruction_sets.h"

namespace {

using brx1::kChannels;
using brx1::TelemetryTables;
using brx1::reference::Characters;
using brx1::reference::Shown;

constexpr int kMarkedSlots = 4;
constexpr std::string_view kOldPayload = "LEFT FROM AN EARLIER RUN";

bool SameValue(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || a == b;
}

void CheckParse(const TelemetryTables& tables,
                const std::vector<brx1::reference::Frame>& expected) {
  FUZZ_CHECK(tables.FrameCount >= 0);
  FUZZ_CHECK(static_cast<std::size_t>(tables.FrameCount) == expected.size());
  FUZZ_CHECK(tables.FrameTable.size() >= tables.FrameCount);
  for (int n = 1; n <= tables.FrameCount; ++n) {
    const brx1::FrameView frame = tables.FrameTable[n];
    const brx1::reference::Frame& want = expected[static_cast<std::size_t>(n - 1)];
    // The stored texts must read back as the characters the line held: removing a blank must
    // not join a lone byte and the bytes after it into a character that was never there.
    const std::vector<std::string> payload = Characters(frame.Payload());
    FUZZ_CHECK(payload.size() == brx1::kPayloadLength);
    FUZZ_CHECK(Shown(payload) == Shown(want.payload));
    FUZZ_CHECK(Shown(Characters(frame.TimeStamp())) == Shown(want.timeStamp));
    // Every field is read on its own, from its characters.
    for (std::size_t c = 0; c < kChannels.size(); ++c) {
      std::string field;
      for (int k = 0; k < kChannels[c].digits; ++k)
        field += want.payload[static_cast<std::size_t>(kChannels[c].firstPosition - 1 + k)];
      const double value = brx1::ScaleRaw(kChannels[c].scaling, brx1::reference::HexToLong(field));
      FUZZ_CHECK(SameValue(frame.Value(static_cast<int>(c)), value));
    }
    for (int c = brx1::kChannelsInUse; c < brx1::kChannelSlots; ++c)
      FUZZ_CHECK(frame.Value(c) == 0.0);
  }
  for (int n = tables.FrameCount + 1; n <= kMarkedSlots; ++n)
    FUZZ_CHECK(tables.FrameTable[n].Payload() == kOldPayload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<brx1::reference::Frame> expected = brx1::reference::Frames(text);

  static const std::vector<brx1::InstructionSet> sets = brx1::testing::InstructionSetsToTest();
  for (brx1::InstructionSet set : sets) {
    const brx1::testing::UsingInstructionSet using_(set);
    TelemetryTables tables;
    for (int n = 1; n <= kMarkedSlots; ++n) tables.FrameTable.store(n, {kOldPayload, ""});
    brx1::DecodeInputText(text, tables);
    CheckParse(tables, expected);
    // A second parse into the same slots overwrites texts of the same length in place.
    brx1::DecodeInputText(text, tables);
    CheckParse(tables, expected);
    // The same lines moved within the scanner's 64-byte blocks by a line of their own, which holds
    // no frame and no time: a line then straddles blocks, and a block ends, at other offsets.
    const std::string shifted = std::string(size % 64, 'x') + "\n" + std::string(text);
    brx1::DecodeInputText(shifted, tables);
    CheckParse(tables, expected);
  }
  return 0;
}
