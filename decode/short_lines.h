// The beacon scanner's fast path: whole short lines of plain ASCII, each decided from bit masks of
// a 64-byte window, with no branch on what the line holds.
//
// Most lines of a decoder's log are short ASCII lines, and on them the plain state machine
// (BeaconScanner) pays a mispredicted branch wherever a letter might begin "UTC" or "BRX1", and
// another on whether the line is a frame. Here a line is classified by vector compares into masks
// (bit k for byte k), the character after a character is found over any run of blanks by one
// addition (the carry runs over the blanks), and the first "UTC" and "BRX1" come from a few such
// steps. The time stamp is then chosen by a select, and every line is written to the next slot
// of a batch whose count grows by one only for a frame, so the frame decides no jump either.
// The rules are the plain path's; its twin in the scanner decides every line this path declines
// (long lines, other characters, a line cut off by the end of the bytes at hand).
//
// What it is worth: DecodeInputText on the 64 MiB benchmark log, table reused, CR LF, as a share
// of a memchr pass for line ends over the same bytes (bench/decode_bench, same run, medians of 3
// runs): plain path alone 0.xx; SSE2 0.xx, AVX2 0.xx, AVX-512 0.xx.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decode/instruction_set.h"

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
// ASCII lines, up to kCapacity of them; atEnd says that the text's end ends its last line.
// Returns the bytes taken, line ends included: 0 when the first line is not for the fast path
// (and always away from x86-64). Fills `batch` anew.
std::size_t TakeShortLines(InstructionSet set, const unsigned char* text, std::size_t size,
                           bool atEnd, ShortLineBatch& batch);

}  // namespace brx1
