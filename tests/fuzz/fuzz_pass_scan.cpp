// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The pass scan on arbitrary bytes: the line scan's frames are among its frames, in the same
// order, with the same payload, validity and time stamp (an empty stamp may be filled from a
// decoder's prefix, flagged decoder-time); reading the text in chunks, as brx1-decode does,
// gives the frames of the whole text, with every instruction set's fast path and without one; and
// the window's parse gives the same frames and flags; and the pass rules read as the bytes come
// give exactly the frames of the same rules read over whole lines, however the text is cut.
//
// Input: byte 0 modulo 8 is the number n of chunk sizes that follow (bytes 1 to n, used in turn);
// the rest is the text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "decode/beacon_scanner.h"
#include "fuzz_check.h"
#include "tests/support/instruction_sets.h"

namespace {

using brx1::InstructionSet;
using brx1::ScanMode;

struct Frame {
  std::string payload;
  std::string timeStamp;
  std::uint8_t flags;
  std::int64_t decoderTime;
  bool operator==(const Frame&) const = default;
};
using Frames = std::vector<Frame>;

Frames Decode(std::string_view text, ScanMode mode, InstructionSet set,
              const std::vector<std::size_t>& sizes, bool wholeLines = false) {
  brx1::BeaconScanner scanner(mode);
  scanner.useInstructionSet(set);
  if (wholeLines) scanner.useWholeLinePassScan();
  brx1::RepeatFinder repeats;
  Frames frames;
  auto sink = [&](brx1::ScannedFrame frame) {
    if (mode == ScanMode::Pass && repeats.repeats(frame.payload, frame.timeStamp))
      frame.flags |= brx1::kRepeat;
    frames.push_back(
        {std::string(frame.payload), std::string(frame.timeStamp), frame.flags, frame.decoderTime});
  };
  std::string pending;
  std::size_t from = 0;
  for (std::size_t k = 0; !sizes.empty() && from < text.size(); ++k) {
    const std::size_t size = sizes[k % sizes.size()];
    pending.append(text.substr(from, size));
    from += std::min(size, text.size() - from);
    pending.erase(0, scanner.scan(pending, false, sink));
  }
  pending.append(text.substr(from));
  FUZZ_CHECK(scanner.scan(pending, true, sink) == pending.size());
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const bool utc = [] {
    ::setenv("TZ", "UTC", 1);  // the same local time on every machine
    return true;
  }();
  (void)utc;
  const std::size_t count = std::min<std::size_t>(data[0] % 8, size - 1);
  std::vector<std::size_t> sizes(data + 1, data + 1 + count);
  if (std::all_of(sizes.begin(), sizes.end(), [](std::size_t s) { return s == 0; })) sizes.clear();
  const std::string_view text(reinterpret_cast<const char*>(data + 1 + count), size - 1 - count);

  const Frames line = Decode(text, ScanMode::Line, InstructionSet::kNone, {});
  const Frames pass = Decode(text, ScanMode::Pass, InstructionSet::kNone, {});
  FUZZ_CHECK(pass == Decode(text, ScanMode::Pass, InstructionSet::kNone, {}, true));
  if (!sizes.empty()) {
    FUZZ_CHECK(Decode(text, ScanMode::Pass, InstructionSet::kNone, sizes) == pass);
    FUZZ_CHECK(Decode(text, ScanMode::Pass, InstructionSet::kNone, sizes, true) == pass);
  }
  std::size_t next = 0;
  for (const Frame& want : line) {
    auto same = [&](const Frame& got) {
      const bool stamp = got.timeStamp == want.timeStamp ||
                         (want.timeStamp.empty() && (got.flags & brx1::kDecoderTime));
      return got.payload == want.payload && stamp;
    };
    while (next < pass.size() && !same(pass[next])) ++next;
    FUZZ_CHECK(next < pass.size());
    ++next;
  }
  for (const Frame& frame : pass) {
    // Every frame holds 24 characters; a decoder time comes with its flag.
    FUZZ_CHECK(frame.payload.size() >= 24);
    FUZZ_CHECK((frame.decoderTime != 0) <= ((frame.flags & brx1::kDecoderTime) != 0));
  }

  // The window's parse, which flags repeats all at once, agrees with the stream's.
  brx1::TelemetryTables tables;
  brx1::DecodeInputText(text, tables, ScanMode::Pass);
  Frames parsed;
  for (int n = 1; n <= tables.FrameCount; ++n) {
    const brx1::FrameView frame = tables.FrameTable[n];
    parsed.push_back({std::string(frame.Payload()), std::string(frame.TimeStamp()), frame.Flags(),
                      frame.DecoderTime()});
  }
  FUZZ_CHECK(parsed == Decode(text, ScanMode::Pass, brx1::ChosenInstructionSet(), {}));

  static const std::vector<InstructionSet> sets = brx1::testing::InstructionSetsToTest();
  for (InstructionSet set : sets) {
    FUZZ_CHECK(Decode(text, ScanMode::Pass, set, {}) == pass);
    if (!sizes.empty()) FUZZ_CHECK(Decode(text, ScanMode::Pass, set, sizes) == pass);
  }
  return 0;
}
