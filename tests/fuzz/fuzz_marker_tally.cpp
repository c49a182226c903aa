// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The marker tally on arbitrary bytes: in the line scan every marker line is a frame or a
// rejected line, so markers less rejected lines are the scanner's frames; in the pass scan no line
// gives more frames than it has markers. Rejected lines lie in the text, in order, and end where
// a line ends.
#include <cstdint>
#include <string_view>

#include "decode/marker_tally.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const brx1::ScanMode mode : {brx1::ScanMode::Line, brx1::ScanMode::Pass}) {
    const brx1::MarkerTally tally = brx1::TallyMarkers(text, mode);
    const std::size_t frames = brx1::CountFrames(text, mode);
    if (mode == brx1::ScanMode::Line)
      FUZZ_CHECK(tally.markers - tally.rejected.size() == frames);
    else
      FUZZ_CHECK(frames <= tally.markers);
    std::size_t after = 0;
    int lastLine = 0;
    for (const brx1::RejectedLine& line : tally.rejected) {
      FUZZ_CHECK(line.begin >= after && line.begin <= line.end && line.end <= size);
      FUZZ_CHECK(line.end == size || text[line.end] == '\n' || text[line.end] == '\r');
      FUZZ_CHECK(line.line > lastLine && line.frames < line.markers);
      after = line.end;
      lastLine = line.line;
    }
  }
  return 0;
}
