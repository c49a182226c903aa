// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The frames of a session as plain values, for comparing a session fed by appends with a whole
// parse of the same bytes (the tests and the fuzzer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode/telemetry_tables.h"

namespace brx1::testing {

struct FrameSummary {
  std::string payload;
  std::string timeStamp;
  std::uint8_t flags;
  std::int64_t decoderTime;
  bool valid;
  bool operator==(const FrameSummary&) const = default;
};

inline std::vector<FrameSummary> FramesOf(const TelemetryTables& tables) {
  std::vector<FrameSummary> frames;
  for (int n = 1; n <= tables.FrameCount; ++n) {
    const FrameView frame = tables.FrameTable[n];
    frames.push_back({std::string(frame.Payload()), std::string(frame.TimeStamp()), frame.Flags(),
                      frame.DecoderTime(), frame.Valid()});
  }
  return frames;
}

}  // namespace brx1::testing
