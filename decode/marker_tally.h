// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// What the scanner did not take: the lines that carry a beacon marker but gave no frame (or, in
// the pass scan, fewer frames than markers), with a short reason a user can act on.
//
// A station that sees "8 markers, 6 frames" can look at the two lines and find the decoder's
// stray letter or the digit it lost. The tally reads the lines by the scanner's own rules (line
// ends, blanks, case, characters), so that what it calls rejected is exactly what the scanner left:
//   - the line scan: a line whose first "BRX1" is not followed by exactly 24 characters;
//   - the pass scan: a line on which fewer frames were found than markers ("BRX1", or an "RX1"
//     that lost its "B") stand; the frames are counted by the pass scan itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "decode/pass_scan.h"

namespace brx1 {

enum class RejectReason : std::uint8_t {
  WrongLength,  // the payload after the marker is shorter or longer than 24 characters
  NotHex,       // a character that is no hexadecimal digit cut a payload short (pass scan)
};

// "wrong length", "not hex": the reason as the window shows it.
std::string_view RejectReasonText(RejectReason reason);

// A line with markers: a rejected one when the scan took fewer frames from it than it has
// markers (its reason then says why), else a line that gave frames.
struct MarkerLine {
  int line;           // counted from 1, as the scanner ends lines (CR, LF or CR LF)
  std::size_t begin;  // the line's bytes in the text, without its line end
  std::size_t end;
  RejectReason reason;
  int markers;  // markers on the line
  int frames;   // frames the scan took from it (the pass scan may take some)
  bool operator==(const MarkerLine&) const = default;
};
using RejectedLine = MarkerLine;

// A line start from which a tally can go on: the line's number and what the lines before it held.
struct TallyResume {
  std::size_t offset = 0;
  int line = 1;
  std::size_t markers = 0;   // markers on the lines before
  std::size_t rejected = 0;  // rejected lines before
  bool operator==(const TallyResume&) const = default;
};

struct MarkerTally {
  // Markers the scan looked at: marker lines in the line scan (it reads the first marker of a
  // line only), every marker in the pass scan.
  std::size_t markers = 0;
  std::vector<RejectedLine> rejected;
  // Where the tally of a text changed from some byte on may go on, so that a key typed or a line
  // appended at the end of a big log tallies its last line only: the first line start in every
  // 64 KiB of the text, and the start of its last line (after its last line end).
  std::vector<TallyResume> resumes;
  TallyResume lastLine;
  bool operator==(const MarkerTally&) const = default;
};

// The markers of `text` and its marker lines that gave fewer frames than markers, in line order.
MarkerTally TallyMarkers(std::string_view text, ScanMode mode);

// Where the tally `tally` of an earlier text may go on for `text`, whose first `unchanged` bytes
// are those of the earlier text: its latest resume that is still a line start with the same lines
// before it. A resume just after a CR is not one when the change begins there, since an LF put
// after it joins that line end.
TallyResume ResumeBefore(const MarkerTally& tally, std::string_view text, std::size_t unchanged);

// Brings `tally` up to `text` from `from` (one of ResumeBefore's) on: the entries of the lines
// before it stay, those after are tallied again. The result equals TallyMarkers(text, mode).
void TallyMarkersFrom(std::string_view text, ScanMode mode, const TallyResume& from,
                      MarkerTally& tally);

// The marker lines among the lines [first, first + count) of `text` (counted from 1), in line
// order, read from `from` on: a place of the text's current tally at or before line `first` (the
// input box asks for the lines it shows; going from the nearest place costs at most 64 KiB).
std::vector<MarkerLine> MarkerLinesFrom(std::string_view text, ScanMode mode,
                                        const TallyResume& from, int first, int count);

// How many frames `mode` finds in `text`, without storing them: tells the window whether the
// other scan would find frames where this one found none.
std::size_t CountFrames(std::string_view text, ScanMode mode);

}  // namespace brx1
