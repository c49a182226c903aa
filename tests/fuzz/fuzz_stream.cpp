// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The streaming decoder of brx1-decode against decoding the whole text at once, with the state
// machine alone and with the fast path of every instruction set the processor runs: all must give
// the same frames in the same order.
//
// Input: byte 0 modulo 8 is the number n of chunk sizes that follow (bytes 1 to n, used in turn;
// 0 presents the unconsumed bytes again with nothing new); the rest is the text. With n = 0 the
// text comes as one chunk that is not the last.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decode/beacon_scanner.h"
#include "fuzz_check.h"
#include "tests/support/instruction_sets.h"

namespace {

struct Frame {
  std::string payload;
  std::string timeStamp;
  bool operator==(const Frame&) const = default;
};

using Frames = std::vector<Frame>;

using brx1::InstructionSet;

brx1::BeaconScanner MakeScanner(InstructionSet set) {
  brx1::BeaconScanner scanner;
  scanner.useInstructionSet(set);
  return scanner;
}

Frames DecodeWhole(std::string_view text, InstructionSet set) {
  brx1::BeaconScanner scanner = MakeScanner(set);
  Frames frames;
  const std::size_t used = scanner.scan(text, true, [&](const brx1::ScannedFrame& f) {
    frames.push_back({std::string(f.payload), std::string(f.timeStamp)});
  });
  FUZZ_CHECK(used == text.size());
  return frames;
}

// As brx1-decode reads: the bytes the scanner leaves are presented again before the next chunk.
Frames DecodeInChunks(std::string_view text, const std::vector<std::size_t>& sizes,
                      InstructionSet set) {
  brx1::BeaconScanner scanner = MakeScanner(set);
  Frames frames;
  auto sink = [&](const brx1::ScannedFrame& f) {
    frames.push_back({std::string(f.payload), std::string(f.timeStamp)});
  };
  std::string pending;
  std::size_t from = 0;
  for (std::size_t k = 0; from < text.size(); ++k) {
    const std::size_t size = sizes.empty() ? text.size() : sizes[k % sizes.size()];
    pending.append(text.substr(from, size));
    from += std::min(size, text.size() - from);
    const std::size_t used = scanner.scan(pending, false, sink);
    // Only the start of a character that may still be completed stays behind.
    FUZZ_CHECK(used <= pending.size() && pending.size() - used <= 3);
    pending.erase(0, used);
  }
  FUZZ_CHECK(scanner.scan(pending, true, sink) == pending.size());
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t count = std::min<std::size_t>(data[0] % 8, size - 1);
  std::vector<std::size_t> sizes(data + 1, data + 1 + count);
  // Sizes of 0 alone would never move on.
  bool progress = false;
  for (std::size_t s : sizes) progress = progress || s != 0;
  if (!progress) sizes.clear();
  const std::string_view text(reinterpret_cast<const char*>(data + 1 + count), size - 1 - count);

  static const std::vector<InstructionSet> sets = brx1::testing::InstructionSetsToTest();
  const Frames whole = DecodeWhole(text, InstructionSet::kNone);
  for (InstructionSet set : sets) {
    FUZZ_CHECK(DecodeWhole(text, set) == whole);
    FUZZ_CHECK(DecodeInChunks(text, sizes, set) == whole);
  }
  return 0;
}
