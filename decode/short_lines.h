// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The beacon scanner's fast path: whole lines of plain ASCII decided from bit masks of a window
// that starts with the line, with no branch on what the line holds.
//
// On the short ASCII lines that make up most of a decoder's log, the state machine
// (BeaconScanner) pays a mispredicted branch wherever a letter might begin "UTC" or "BRX1", and
// another on whether the line is a frame. Here one classification, written once over an
// instruction set's few primitives (load, compare into a bit mask, upper-case, a range test),
// turns the window's bytes into masks (bit k for byte k); the character after a character is
// found over any run of blanks by one addition (the carry runs over the blanks), so the first
// "UTC" and "BRX1" come from a few such steps; the payload and the stamp are packed out of the
// window (vpcompressb, pshufb, or one character at a time on SSE2 and the portable path); the
// stamp is chosen by a select, and every line is written to the next slot of a batch whose count
// only a frame moves on. A window is 64 bytes, or 128 for the rare line too long for one. The
// rules are the state machine's; it takes every line this path declines (longer lines, other
// characters, a line cut off by the end of the bytes at hand). The sets are SSE2, AVX2 and
// AVX-512 on x86-64, and a portable path, a 64-bit word at a time, for other processors.
//
// What it is worth: DecodeInputText on the 64 MiB benchmark log, table reused, as a share of a
// memchr pass for line ends over the same bytes (bench/decode_bench, medians of 5 runs on a shared
// machine; the plain field decoder up to SSE2, its vector twin from AVX2 on):
//   CR LF: state machine alone 0.077; SSE2 0.198; AVX2 0.419; AVX-512 0.647.
//   LF:    state machine alone 0.076; SSE2 0.201; AVX2 0.424; AVX-512 0.656.
// The 128-byte window for longer lines: AVX-512 0.601 -> 0.624 when it came (CR LF, same runs).
// The portable path, beside the state machine alone in the same runs (x86-64, CR LF): 0.089 to
// 0.092 of memchr's speed against 0.080 to 0.082; the pass scan 358 to 391 ms against 425 to
// 442 ms.
//
// The portable path's line scan walks 64-byte blocks instead of a window a line: each block is
// classified once and the lines that start in it are read off its masks and the next block's
// (short_lines.cpp). DecodeInputText, portable, old and new alternating: CR LF 202, 192 -> 149,
// 139 ms; LF 201, 205 -> 142, 143 ms (0.092 -> 0.119 of memchr's speed). The vector sets measured
// slower so (AVX-512 29 -> 44 ms, AVX2 43 -> 49 ms) and keep the window a line.
//
// One classification over per-set primitives, the set's loop chosen once per scanner through a
// function pointer, in place of a copy for each set picked by a switch on every batch: speed
// unchanged within the noise (before -> after, alternating runs of the same session on a shared
// machine, CR LF; DecodeInputText as a share of memchr's speed, PassScan of the line scan's):
//   DecodeInputText: SSE2 0.151, 0.190 -> 0.195, 0.202; AVX2 0.395, 0.412 -> 0.407, 0.411;
//                    AVX-512 medians of 3 0.577 -> 0.569.
//   PassScan:        SSE2 0.677, 0.701 -> 0.727, 0.735; AVX2 0.616, 0.663 -> 0.635, 0.621;
//                    AVX-512 0.568, 0.554 -> 0.597, 0.633.
//
// In the pass scan, the lines with one "X" that the line scan rejects (a beacon of 23 or 25
// digits, "TNX"), about a tenth of the benchmark log, came to the state machine and the pass
// rules at 0.5 to 1 us each; taken here (the candidate from the masks and a hexadecimal-digit
// mask), the pass scan went from 0.23 to 0.44 of the line scan's speed, 151 to 79 ms (PassScan,
// AVX-512, CR LF, medians of 3 runs alternating).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decode/instruction_set.h"
#include "decode/pass_scan.h"

namespace brx1 {

// The lines one call took, in input order, and the frames among them.
struct ShortLineBatch {
  static constexpr int kCapacity = 128;  // lines one call decides at most
  // A time stamp held as its five bytes, with kStampSet marking one this call found; 0 stands
  // for the stamp the scanner carried into the call.
  static constexpr std::uint64_t kStampSet = std::uint64_t{1} << 40;

  struct Line {
    char payload[32];         // the 24 characters after the marker, upper case, blanks removed
    std::uint64_t timeStamp;  // as kStampSet says
    std::string_view Payload() const { return {payload, 24}; }
  };
  // Every line is written to lines[frames] and only a frame moves frames on, so lines[0] to
  // lines[frames - 1] are the frames.
  std::array<Line, kCapacity> lines;
  int frames = 0;
  std::uint64_t timeStamp = 0;  // the stamp carried out of the call, as in Line
  bool endedWithCr = false;     // the last line ended with a CR that was the last byte at hand
};

// Takes whole lines from the start of text[0, size), which begins a line, while they are short
// ASCII lines, up to kCapacity of them; atEnd says that the text's end ends its last line. In the
// pass scan it takes only lines on which the pass rules find at most one frame, with the line's
// time stamp: lines without an "X", and lines with one "X" (a line-scan frame's marker, the marker
// of a line the line scan rejects, or no marker's), save those that start like a decoder's time
// prefix and, when the line scan rejects them, those with a tab, a marker without its "B" or more
// than one "UTC". Returns the bytes taken, line ends included: 0 when the first line is not for
// the fast path. Fills `batch` anew.
using ShortLineTaker = std::size_t (*)(const unsigned char* text, std::size_t size, bool atEnd,
                                       ShortLineBatch& batch);

// The fast path built for `set` and the scan, chosen once by the scanner that uses it: none for
// kNone, or for a set this build or processor lacks.
ShortLineTaker ShortLineTakerFor(InstructionSet set, ScanMode mode);

}  // namespace brx1
