// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The marker tally on arbitrary bytes: in the line scan every marker line is a frame or a
// rejected line, so markers less rejected lines are the scanner's frames; in the pass scan no line
// gives more frames than it has markers. Rejected lines lie in the text, in order, and end where
// a line ends. The marker lines read line by line (as for the input box's view) are the tally's.
//
// Then the text is changed a few times as a user or a follower would (bytes taken out, bytes of
// the input put in, anywhere), and the tally gone on from the old one is checked against a whole
// tally of the new text; some changes pile up before the tally is brought up to date. The bytes
// at the input's start choose the changes.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

    // The marker lines read for a view, here all of them: the rejected ones are the tally's.
    std::vector<brx1::MarkerLine> rejectedRead;
    std::size_t markersRead = 0;
    for (const brx1::MarkerLine& line : brx1::MarkerLinesFrom(text, mode, {}, 1, INT_MAX)) {
      markersRead += static_cast<std::size_t>(line.markers);
      if (line.frames < line.markers) rejectedRead.push_back(line);
    }
    FUZZ_CHECK(markersRead == tally.markers && rejectedRead == tally.rejected);

    brx1::MarkerTally goneOn = tally;
    std::string changed(text);
    std::size_t unchanged = changed.size();
    const std::size_t changes = size < 4 ? 0 : 1 + data[0] % 4;
    for (std::size_t n = 0; n < changes && 4 * n + 3 < size; ++n) {
      const std::uint8_t* choice = data + 4 * n;
      const std::size_t at = (choice[1] * 256u + choice[2]) % (changed.size() + 1);
      const std::size_t removed = std::min<std::size_t>(choice[3] % 8, changed.size() - at);
      const std::size_t from = choice[0] % size;
      const std::size_t length = std::min<std::size_t>(choice[3] / 8 % 16, size - from);
      changed.replace(at, removed, text.substr(from, length));
      unchanged = std::min(unchanged, at);
      if (choice[3] & 0x80) continue;  // another change before the tally
      brx1::TallyMarkersFrom(changed, mode, brx1::ResumeBefore(goneOn, changed, unchanged), goneOn);
      FUZZ_CHECK(goneOn == brx1::TallyMarkers(changed, mode));
      unchanged = changed.size();
    }
  }
  return 0;
}
