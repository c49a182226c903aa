// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "decode/short_lines.h"

#include <algorithm>
#include <cstring>

#include "decode/short_line_kernels.h"

namespace brx1 {
namespace {

#if defined(BRX1_WORD_PATH)

using namespace short_line_kernels;

// The marks of the line at window bytes [0, end).
template <class Mask>
inline LineMarks<Mask> MarkLine(const WindowMasks<Mask>& m, unsigned end) {
  const Mask chars = ~m.blank & Below<Mask>(end);
  // The character after each one in `from`: moved up one place, a bit lands on the run of blanks
  // that follows its character, if any, and adding the non-characters carries it over the run.
  // Each run starts right after one character, so no two carries meet.
  const auto next = [chars](Mask from) { return ((from << 1) + ~chars) & chars; };
  const Mask utc = next(next(m.letterU & chars) & m.letterT) & m.letterC;
  const Mask marker = next(next(next(m.letterB & chars) & m.letterR) & m.letterX) & m.digitOne;
  // Neither word can overlap itself, so the lowest end belongs to the first.
  return {chars, marker & (0 - marker), utc & (0 - utc), utc};
}

// The line at the start of a window: bytes [0, end), then its line end.
struct WindowLine {
  unsigned end;
  unsigned next;     // where the line after it starts
  bool ascii;        // no byte of 0x80 or above, as far as the window shows
  bool tooLong;      // no room in the window for the line and its line end
  bool endedWithCr;  // by a CR that is the last byte at hand
};

// The window's first line; `left` bytes of the window are text.
template <std::size_t window>
inline WindowLine LineAt(const WindowMasks<MaskOf<window>>& m, MaskOf<window> lineEnds,
                         std::size_t left) {
  using Mask = MaskOf<window>;
  // The longest line taken: its line end and the byte after it (the LF of a CR LF) are in the
  // window. Past it `last` keeps the shifts below in range.
  constexpr unsigned kLongestLine = window - 2;
  const auto end = static_cast<unsigned>(CountrZero(lineEnds));
  const unsigned last = std::min(end, kLongestLine);
  // The line end from the masks, not from the bytes: a load here would hold up the next line
  // (the fast path alone, AVX-512: 0.80 -> 0.83 of memchr's speed).
  const bool cr = static_cast<bool>((m.carriageReturn >> last) & 1);
  const bool crLf = Both(cr, static_cast<bool>((m.lineFeed >> (last + 1)) & 1));
  return {last, last + (last < left) + crLf, (m.nonAscii & Below<Mask>(last)) == 0,
          end > kLongestLine, Both(cr, last + 1 == left)};
}

// Where the lines of one call go.
struct Taken {
  int frames = 0;
  std::uint64_t timeStamp = 0;  // as in ShortLineBatch::Line
  bool endedWithCr = false;
};

// The line starts like a decoder's time prefix: "2025-03-14 12:48:29:", "RX (2025-03-14 12:48Z):".
// Two loads, where a byte at a time took eight: the pass scan 69.7 -> 68.0 ms, 0.481 -> 0.499 of
// the line scan (PassScan, AVX-512, CR LF, two undisturbed runs each, alternating).
inline bool PrefixLike(const unsigned char* bytes) {
  std::uint64_t start;
  std::memcpy(&start, bytes, sizeof start);
  constexpr std::uint64_t kDashes = std::uint64_t{'-'} << 32 | std::uint64_t{'-'} << 56;
  constexpr std::uint64_t kDashBytes = std::uint64_t{0xFF} << 32 | std::uint64_t{0xFF} << 56;
  // "RX (" in either case: the letters' case bit set, which leaves the blank and '(' as they are.
  constexpr std::uint32_t kRx = 'r' | 'x' << 8 | ' ' << 16 | '(' << 24;
  return Either((start & kDashBytes) == kDashes,
                (static_cast<std::uint32_t>(start) | 0x2020u) == kRx);
}

// What the pass scan makes of a line, as far as the masks show it.
struct PassLine {
  bool taken;  // the pass rules find on it the frame below, if any, and nothing else
  bool frame;  // the line's frame: the line scan's, or else the pass rules' one candidate
};

// Every marker of the pass scan holds an "X", so a line without one holds just what the line
// scan finds. With one "X", the only marker is the one it belongs to: a line-scan frame's
// ("BRX1" + exactly 24 characters), else that of a line the line scan rejects, whose candidate is
// the first 24 characters after it when they are hexadecimal digits and the 24th ends a word; or
// none ("TNX"). Declined: more than one "X"; a start like a decoder's time prefix
// ("2025-03-14 12:48:29:", "RX (2025-03-14 12:48Z):"), whose time a frame without a stamp would
// take; and, for a line the line scan rejects, a tab (a blank to the pass scan only), a marker
// without its "B" (flagged) and more than one "UTC" (the frame's stamp is the last one before
// it, the line's the first). Otherwise the frame's stamp is the line's, as the line scan keeps it.
//
// Decided without a jump: a jump on these conditions, at about one line in eight of the benchmark
// log, cost more than working out the candidate on every line. With pdep finding the 24th
// character (AVX-512), the pass scan went from 100 to 85 ms, 0.58 to 0.62 of the line scan's
// speed (PassScan, CR LF, medians of 3 runs alternating, on a busy machine: the line scan took
// 44 to 60 ms rather than 34); the other variants, with a plain loop for the 24th, kept their
// speed within the noise.
template <class Isa, class Mask>
inline PassLine ForPassScan(const unsigned char* bytes, const WindowMasks<Mask>& masks,
                            const LineMarks<Mask>& marks, const WindowLine& line,
                            bool lineScanFrame) {
  const Mask inLine = Below<Mask>(line.end);
  const int xs = PopCount(masks.letterX & inLine);
  const bool prefixLike = PrefixLike(bytes);
  const Mask chars = marks.chars;
  const auto next = [chars](Mask from) { return ((from << 1) + ~chars) & chars; };
  const Mask damagedMarker = next(next(masks.letterR & chars) & masks.letterX) & masks.digitOne;
  const Mask after = chars & ~UpTo(marks.markerOne);
  const Mask last = Isa::LowestAfter(after, 23);  // the 24th character after the marker
  const bool allDigits = (after & UpTo(last) & ~masks.hexDigit) == 0;
  const bool endsWord = (masks.blank & (last << 1)) != 0;
  const bool candidate = Both(Both(last != 0, allDigits), Both(endsWord, marks.markerOne != 0));
  const bool oneX = Both(xs == 1, !prefixLike);
  const bool rejected = Both(Both((masks.tab & inLine) == 0, PopCount(marks.utcCs) <= 1),
                             Either(marks.markerOne != 0, damagedMarker == 0));
  const bool taken = Either(xs == 0, Both(oneX, Either(lineScanFrame, rejected)));
  return {taken, Either(lineScanFrame, candidate)};
}

// Decides the window's first line: a stamp on it becomes the carried one, and the line is
// written to the batch's next slot, which only a frame moves on. Returns false, deciding nothing,
// for a line the pass scan must read itself.
template <class Isa, bool pass, std::size_t window>
inline bool Decide(const unsigned char* bytes, const Window<window>& classified,
                   const WindowLine& line, ShortLineBatch& batch, Taken& taken) {
  const auto marks = MarkLine(classified.masks, line.end);
  ShortLineBatch::Line& slot = batch.lines[static_cast<std::size_t>(taken.frames)];
  const Picked picked = Isa::template Pick<window>(classified.upper, marks, slot.payload);
  bool frame = picked.frame;
  if constexpr (pass) {
    const PassLine passLine = ForPassScan<Isa>(bytes, classified.masks, marks, line, picked.frame);
    if (!passLine.taken) return false;
    frame = passLine.frame;
  }
  taken.timeStamp =
      Select(picked.hasStamp, picked.timeStamp | ShortLineBatch::kStampSet, taken.timeStamp);
  slot.timeStamp = taken.timeStamp;
  taken.frames += frame;
  taken.endedWithCr = line.endedWithCr;
  return true;
}

enum class Outcome { kTaken, kTooLong, kDeclined };

// Takes the line at text[at] from a window of `window` bytes that starts with it: Isa classifies
// the window and picks the payload and the stamp out of it.
template <class Isa, bool pass, std::size_t window>
inline Outcome TakeLine(const unsigned char* text, std::size_t size, bool atEnd, std::size_t& at,
                        ShortLineBatch& batch, Taken& taken) {
  const std::size_t left = size - at;
  const unsigned char* bytes = text + at;
  unsigned char tail[window];
  if (left < window) {  // the last bytes: a window padded with zeros, which end no line
    std::memcpy(tail, bytes, left);
    std::memset(tail + left, 0, window - left);
    bytes = tail;
  }
  Window<window> classified;
  Classify<Isa, pass>(bytes, classified);
  auto lineEnds = classified.masks.lineEnd;
  if (atEnd && left < window) lineEnds |= MaskOf<window>{1} << left;
  const WindowLine line = LineAt<window>(classified.masks, lineEnds, left);
  if (!line.ascii) return Outcome::kDeclined;
  if (line.tooLong) return Outcome::kTooLong;
  if (!Decide<Isa, pass>(bytes, classified, line, batch, taken)) return Outcome::kDeclined;
  at += line.next;
  return Outcome::kTaken;
}

// Decides line after line. The rare line too long for a window of 64 bytes gets one of 128.
template <class Isa, bool pass>
std::size_t TakeLines(const unsigned char* text, std::size_t size, bool atEnd,
                      ShortLineBatch& batch) {
  std::size_t at = 0;
  Taken taken;
  for (int lines = 0; lines < ShortLineBatch::kCapacity && at < size; ++lines) {
    const Outcome outcome = TakeLine<Isa, pass, 64>(text, size, atEnd, at, batch, taken);
    if (outcome == Outcome::kTaken) continue;
    if (outcome == Outcome::kDeclined ||
        TakeLine<Isa, pass, 128>(text, size, atEnd, at, batch, taken) != Outcome::kTaken)
      break;
  }
  batch.frames = taken.frames;
  batch.timeStamp = taken.timeStamp;
  batch.endedWithCr = taken.endedWithCr;
  return at;
}

// The line scan can walk the text a 64-byte block at a time instead: each block is classified
// once, and every line that starts in it is read off the masks of that block and the next (a line
// that straddles the two from their bits shifted down to its start). The line-by-line loop above
// classifies a whole window for each line, about twice every byte; here a line's start is one step
// of bit arithmetic on masks already made.
//
// It pays where classifying is dear, the portable path (64 additions and gathers a window):
// DecodeInputText 192-205 ms -> 139-149 ms, 0.092 -> 0.119 of memchr's speed (set 1, CR LF and LF,
// old and new binaries alternating, same session). With vectors a window costs a few instructions
// a chunk and the shifts of seven masks a line cost more: AVX-512 29 -> 44 ms, AVX2 43 -> 49 ms,
// SSE2 92-100 -> 85-92 ms (within the noise), so those sets keep the line-by-line loop.
//
// The "character after a character" steps of MarkLine run over whole blocks: the shift's top bit
// and the addition's carry go on into the next block, so "UTC" and "BRX1" are marked across a
// block's end as within one. Only blanks carry, so no word runs across a line end.
struct NextAcrossBlocks {
  std::uint64_t topBit = 0;
  std::uint64_t carry = 0;
  std::uint64_t operator()(std::uint64_t from, std::uint64_t blank, std::uint64_t chars) {
    const std::uint64_t shifted = (from << 1) | topBit;
    topBit = from >> 63;
    std::uint64_t sum;
    const bool over = __builtin_add_overflow(shifted, blank, &sum);
    const bool carried = __builtin_add_overflow(sum, carry, &sum);
    carry = static_cast<std::uint64_t>(Either(over, carried));
    return sum & chars;
  }
};

// A block's masks as the lines read them.
struct BlockMasks {
  std::uint64_t lineEnd, carriageReturn, lineFeed, nonAscii;
  std::uint64_t chars;      // neither a blank nor a line end
  std::uint64_t markerOne;  // the '1' of every "BRX1"
  std::uint64_t utcC;       // the 'C' of every "UTC"
};

// Bits [s, s + 64) of the 128 of two blocks, s below 64.
inline std::uint64_t From(std::uint64_t first, std::uint64_t second, unsigned s) {
  return (first >> s) | ((second << 1) << (63 - s));
}
// Bits [s, 128) of the two blocks.
inline Wide FromBoth(std::uint64_t first, std::uint64_t second, unsigned s) {
  return (Wide{second} << 64 | first) >> s;
}

// The two blocks from `base` on: the one the next line starts in, and the one after it.
template <class Isa>
struct BlockPair {
  const unsigned char* text;
  std::size_t size;
  std::size_t base = 0;
  BlockMasks first{}, second{};
  NextAcrossBlocks next[5];

  BlockPair(const unsigned char* bytes, std::size_t length) : text(bytes), size(length) {}
  // The blocks from a line's start: nothing carries in from before it.
  void start(std::size_t at) {
    base = at;
    for (NextAcrossBlocks& step : next) step = {};
    classify(at, first);
    classify(at + 64, second);
  }
  void advance() {
    base += 64;
    first = second;
    classify(base + 64, second);
  }
  void classify(std::size_t from, BlockMasks& block) {
    const unsigned char* bytes = text + from;
    unsigned char tail[64];
    if (from + 64 > size) {  // the last bytes, padded with zeros, which end no line
      const std::size_t left = from < size ? size - from : 0;
      std::memcpy(tail, text + std::min(from, size), left);
      std::memset(tail + left, 0, 64 - left);
      bytes = tail;
    }
    WindowMasks<std::uint64_t> m;
    Classify<Isa, false, 64>(bytes, m, nullptr);
    const std::uint64_t chars = ~m.blank & ~m.lineFeed & ~m.carriageReturn;
    const std::uint64_t blank = m.blank;
    const std::uint64_t ut = next[0](m.letterU & chars, blank, chars) & m.letterT;
    const std::uint64_t utc = next[1](ut, blank, chars) & m.letterC;
    const std::uint64_t br = next[2](m.letterB & chars, blank, chars) & m.letterR;
    const std::uint64_t brx = next[3](br, blank, chars) & m.letterX;
    const std::uint64_t marker = next[4](brx, blank, chars) & m.digitOne;
    block = {m.lineEnd, m.carriageReturn, m.lineFeed, m.nonAscii, chars, marker, utc};
  }
};

// Writes a line that the masks decided to the batch's next slot, as Decide does. The picker reads
// the line's bytes upper-cased again from the text, not from a copy the blocks kept: a window
// from a line's start spans two blocks' stores, which a processor may not forward to the load
// (with the copy, AVX-512 took 65 ms against 44 for this; DecodeInputText, same session).
template <class Isa, std::size_t window>
inline void TakeMarkedLine(const unsigned char* text, std::size_t size, std::size_t at,
                           const LineMarks<MaskOf<window>>& marks, const WindowLine& line,
                           ShortLineBatch& batch, Taken& taken) {
  const unsigned char* bytes = text + at;
  unsigned char tail[window];
  if (size - at < window) {  // the last bytes, padded as in TakeLine
    std::memcpy(tail, bytes, size - at);
    std::memset(tail + (size - at), 0, window - (size - at));
    bytes = tail;
  }
  alignas(64) unsigned char upper[window];
  for (std::size_t k = 0; k < window / Isa::kBytes; ++k) {
    typename Isa::Vector v, upperCased;
    Isa::Load(bytes + Isa::kBytes * k, v);
    Isa::UpperCase(v, upperCased);
    Isa::Store(upper + Isa::kBytes * k, upperCased);
  }
  ShortLineBatch::Line& slot = batch.lines[static_cast<std::size_t>(taken.frames)];
  const Picked picked = Isa::template Pick<window>(upper, marks, slot.payload);
  taken.timeStamp =
      Select(picked.hasStamp, picked.timeStamp | ShortLineBatch::kStampSet, taken.timeStamp);
  slot.timeStamp = taken.timeStamp;
  taken.frames += picked.frame;
  taken.endedWithCr = line.endedWithCr;
}

// The marks of a line from its masks: the first marker and "UTC" within it.
template <class Mask>
inline LineMarks<Mask> MarksWithin(Mask chars, Mask markers, Mask utcs, unsigned end) {
  const Mask inLine = Below<Mask>(end);
  markers &= inLine;
  utcs &= inLine;
  return {chars & inLine, markers & (0 - markers), utcs & (0 - utcs), utcs};
}

// The line scan block by block. A line of up to 62 bytes is read from the 64 bits from its start;
// a longer one from the two blocks' bits when they hold it and the byte after its end, otherwise
// from a window of its own as the line-by-line loop reads it, the blocks then starting again
// after it.
template <class Isa>
std::size_t TakeLinesByBlocks(const unsigned char* text, std::size_t size, bool atEnd,
                              ShortLineBatch& batch) {
  BlockPair<Isa> blocks(text, size);
  blocks.start(0);
  std::size_t at = 0;
  Taken taken;
  for (int lines = 0; lines < ShortLineBatch::kCapacity && at < size; ++lines) {
    while (at - blocks.base >= 64) blocks.advance();
    const auto s = static_cast<unsigned>(at - blocks.base);
    const BlockMasks& a = blocks.first;
    const BlockMasks& b = blocks.second;
    const std::size_t left = size - at;
    WindowMasks<std::uint64_t> m{};
    m.carriageReturn = From(a.carriageReturn, b.carriageReturn, s);
    m.lineFeed = From(a.lineFeed, b.lineFeed, s);
    m.nonAscii = From(a.nonAscii, b.nonAscii, s);
    std::uint64_t lineEnds = From(a.lineEnd, b.lineEnd, s);
    if (atEnd && left < 64) lineEnds |= std::uint64_t{1} << left;
    const WindowLine line = LineAt<64>(m, lineEnds, left);
    if (!line.ascii) break;
    if (!line.tooLong) {
      const auto marks = MarksWithin(From(a.chars, b.chars, s), From(a.markerOne, b.markerOne, s),
                                     From(a.utcC, b.utcC, s), line.end);
      TakeMarkedLine<Isa, 64>(text, size, at, marks, line, batch, taken);
      at += line.next;
      continue;
    }
    const unsigned known = 128 - s;  // bytes of the two blocks from the line's start
    WindowMasks<Wide> wide{};
    wide.carriageReturn = FromBoth(a.carriageReturn, b.carriageReturn, s);
    wide.lineFeed = FromBoth(a.lineFeed, b.lineFeed, s);
    wide.nonAscii = FromBoth(a.nonAscii, b.nonAscii, s);
    Wide wideEnds = FromBoth(a.lineEnd, b.lineEnd, s);
    if (atEnd && left < known) wideEnds |= Wide{1} << left;
    if (static_cast<unsigned>(CountrZero(wideEnds)) + 1 < known) {
      const WindowLine wideLine = LineAt<128>(wide, wideEnds, left);
      if (!wideLine.ascii) break;
      const auto marks =
          MarksWithin(FromBoth(a.chars, b.chars, s), FromBoth(a.markerOne, b.markerOne, s),
                      FromBoth(a.utcC, b.utcC, s), wideLine.end);
      TakeMarkedLine<Isa, 128>(text, size, at, marks, wideLine, batch, taken);
      at += wideLine.next;
      continue;
    }
    if (TakeLine<Isa, false, 128>(text, size, atEnd, at, batch, taken) != Outcome::kTaken) break;
    blocks.start(at);
  }
  batch.frames = taken.frames;
  batch.timeStamp = taken.timeStamp;
  batch.endedWithCr = taken.endedWithCr;
  return at;
}

// The loop of each scan: line by line, or block by block for the line scan of a set that
// classifies slowly (Isa::kWalksBlocks).
template <class Isa, bool pass>
inline std::size_t TakeLinesOfScan(const unsigned char* text, std::size_t size, bool atEnd,
                                   ShortLineBatch& batch) {
  if constexpr (!pass && Isa::kWalksBlocks)
    return TakeLinesByBlocks<Isa>(text, size, atEnd, batch);
  else
    return TakeLines<Isa, pass>(text, size, atEnd, batch);
}

// Each set's loop is built for its instruction set as a whole, helpers inlined, once for each
// scan.
template <bool pass>
__attribute__((flatten)) std::size_t TakeLinesPortable(const unsigned char* text, std::size_t size,
                                                       bool atEnd, ShortLineBatch& batch) {
  return TakeLinesOfScan<Portable, pass>(text, size, atEnd, batch);
}
#if defined(BRX1_VECTOR_PATHS)
template <bool pass>
__attribute__((flatten)) std::size_t TakeLinesSse2(const unsigned char* text, std::size_t size,
                                                   bool atEnd, ShortLineBatch& batch) {
  return TakeLinesOfScan<Sse2, pass>(text, size, atEnd, batch);
}
template <bool pass>
BRX1_TARGET_AVX2 __attribute__((flatten)) std::size_t TakeLinesAvx2(const unsigned char* text,
                                                                    std::size_t size, bool atEnd,
                                                                    ShortLineBatch& batch) {
  return TakeLinesOfScan<Avx2, pass>(text, size, atEnd, batch);
}
template <bool pass>
BRX1_TARGET_AVX512 __attribute__((flatten)) std::size_t TakeLinesAvx512(const unsigned char* text,
                                                                        std::size_t size,
                                                                        bool atEnd,
                                                                        ShortLineBatch& batch) {
  return TakeLinesOfScan<Avx512, pass>(text, size, atEnd, batch);
}
#endif

template <bool pass>
ShortLineTaker TakerFor(InstructionSet set) {
  switch (set) {
    case InstructionSet::kPortable:
      return TakeLinesPortable<pass>;
#if defined(BRX1_VECTOR_PATHS)
    case InstructionSet::kSse2:
      return TakeLinesSse2<pass>;
    case InstructionSet::kAvx2:
      return TakeLinesAvx2<pass>;
    case InstructionSet::kAvx512:
      return TakeLinesAvx512<pass>;
#endif
    default:
      return nullptr;
  }
}

#endif  // BRX1_WORD_PATH

}  // namespace

ShortLineTaker ShortLineTakerFor(InstructionSet set, ScanMode mode) {
#if defined(BRX1_WORD_PATH)
  return mode == ScanMode::Pass ? TakerFor<true>(set) : TakerFor<false>(set);
#else
  (void)set, (void)mode;
  return nullptr;
#endif
}

}  // namespace brx1
