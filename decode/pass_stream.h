// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The pass scan of a line as its bytes arrive, in memory that does not grow with the line.
//
// PassLineScanner reads a whole line at once and keeps an index of every character; a decoder that
// prints a whole pass as one line makes that line as long as the pass, or endless when a log is
// followed. PassLineStream applies the same rules (pass_scan.h) to the line's bytes in the order
// they come and hands on each frame as soon as no later byte of the line can change it. It keeps
// the last eight characters of the line with the blanks taken out, the last two "HH:MM UTC" stamps,
// the first bytes of the line (a decoder's time prefix) and the frames not yet final.
//
// Why the rules can be applied with so little: a marker ("BRX1", or "RX1" not after a "B") is
// decided by the character before it and the three after it, and no two markers can overlap; a
// frame by its marker, its 24 digits and the character after them. So each character's part is
// decided three characters later. A frame is final once two things about the line are known:
//   - Rule 1: whether the line scan takes the line. That matters only to frames whose marker is at
//     or after the line's first "BRX1", since the line scan's frame leaves the text before its
//     marker to the pass scan exactly as it would be read without it. It is known as soon as more
//     than 24 characters follow that marker, or at the line's end: at most one such frame waits.
//   - Rule 5: the frame's time stamp. A frame after an "HH:MM UTC" of its line takes that one. A
//     frame before any takes the line's stamp, which the line's first "UTC" settles (every
//     "HH:MM UTC" holds one); until that "UTC" comes, or the line ends, such frames wait. A line
//     that never has one keeps its frames until it ends: they are the only state that grows with
//     the line, 40 bytes a frame, against an index of 8 bytes for every byte of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "decode/pass_scan.h"

namespace brx1 {

// What the line scan has made of the current line so far.
struct LineScanProgress {
  bool stampSettled = false;  // the line's first "UTC" was read: `stamp` stays the line's
  std::string_view stamp;     // the line scan's time stamp as it stands
  bool rejected = false;      // more than 24 characters follow the line's first "BRX1"
};

class PassLineStream {
 public:
  // Takes the next bytes of the current line; no line end among them.
  void feed(std::string_view bytes);
  // Calls sink(const ScannedFrame&) for each frame that nothing later on the line can change, in
  // text order.
  template <class Sink>
  void release(const LineScanProgress& progress, Sink&& sink);
  // The line ended: `lineStamp` and `lineFrame` are what the line scan made of it. Hands on the
  // line's remaining frames, the line scan's last, and makes ready for the next line.
  template <class Sink>
  void endLine(std::string_view lineStamp, const LineScanFrame& lineFrame, Sink&& sink);

  // Frames found and not yet handed on.
  std::size_t waitingFrames() const { return waiting_.size(); }

 private:
  struct Character {
    char upper;
    bool blankAfter;  // a blank or the line's end follows; settled once the next byte came
    std::uint64_t offset;
  };
  struct Stamp {
    std::uint64_t end = 0;  // the byte after its "UTC"
    char text[5] = {};
  };
  struct Waiting {
    char payload[24];
    char stamp[5];
    bool ownStamp;  // an "HH:MM UTC" of the line came before its marker
    std::uint8_t flags;
    std::uint64_t markerStart;
  };
  static_assert(sizeof(Waiting) == 40);
  static constexpr std::size_t kRecent = 8;
  static constexpr std::size_t kPrefixBytes = 32;  // a decoder's time prefix fits

  void takeCharacter(char upper, std::uint64_t offset);
  void takeStampByte(unsigned char byte);
  // Applies the rules to the next character whose three successors are known (or that the line's
  // end left without them).
  void decideNext();
  char at(std::uint64_t k) const { return k < count_ ? recent_[k % kRecent].upper : '\0'; }
  int markerLength(std::uint64_t k) const;
  void completeCandidate();
  // Whether nothing later on the line can change the frame.
  bool settled(const Waiting& frame, const LineScanProgress& progress) const;
  template <class Sink>
  void handOn(const Waiting& frame, std::string_view lineStamp, Sink& sink);
  // Rule 5's last resort for a frame without a stamp: the line's decoder prefix, if it has one.
  void fillDecoderTime(ScannedFrame& frame);
  void reset();

  // Characters of the line with its blanks taken out: the last kRecent of them.
  std::array<Character, kRecent> recent_{};
  std::uint64_t count_ = 0;    // characters taken
  std::uint64_t decided_ = 0;  // characters whose part in the rules is decided
  std::uint64_t bytes_ = 0;    // bytes of the line taken

  // The candidate being read: after a marker, until its 24th digit.
  bool collecting_ = false;
  bool awaitingWordEnd_ = false;  // 24 digits read; the next character must start a marker
  int markerLeft_ = 0;            // characters of the marker still to step over
  Waiting candidate_{};
  int digits_ = 0;

  // "HH:MM" then blanks then "UTC", on the raw bytes.
  std::uint64_t lastFive_ = 0;  // the last five bytes, the latest in the low byte
  int stampPhase_ = -1;         // -1: none open; 0: blanks after "HH:MM"; 1, 2: "U", "UT" read
  Stamp opening_;
  Stamp stamps_[2];  // the last two, the latest second
  int stampsSeen_ = 0;

  // The line scan's marker: its first "BRX1" once spaces are removed.
  std::size_t lineMarkerMatched_ = 0;
  std::uint64_t lineMarkerStart_ = 0;
  bool lineMarkerFound_ = false;

  char prefix_[kPrefixBytes] = {};
  bool prefixRead_ = false;
  std::optional<DecoderTime> decoderTime_;

  std::deque<Waiting> waiting_;
};

inline bool PassLineStream::settled(const Waiting& frame, const LineScanProgress& progress) const {
  if (lineMarkerFound_ && frame.markerStart >= lineMarkerStart_ && !progress.rejected) return false;
  return frame.ownStamp || progress.stampSettled;
}

template <class Sink>
void PassLineStream::handOn(const Waiting& frame, std::string_view lineStamp, Sink& sink) {
  ScannedFrame scanned{std::string_view(frame.payload, 24),
                       frame.ownStamp ? std::string_view(frame.stamp, 5) : lineStamp, frame.flags,
                       0};
  if (scanned.timeStamp.empty()) fillDecoderTime(scanned);
  sink(static_cast<const ScannedFrame&>(scanned));
}

template <class Sink>
void PassLineStream::release(const LineScanProgress& progress, Sink&& sink) {
  while (!waiting_.empty() && settled(waiting_.front(), progress)) {
    handOn(waiting_.front(), progress.stamp, sink);
    waiting_.pop_front();
  }
}

template <class Sink>
void PassLineStream::endLine(std::string_view lineStamp, const LineScanFrame& lineFrame,
                             Sink&& sink) {
  if (count_ > 0) recent_[(count_ - 1) % kRecent].blankAfter = true;  // the line's end follows
  while (decided_ < count_) decideNext();
  for (const Waiting& frame : waiting_) {
    // Rule 1: the line scan's frame stands for everything from its marker on.
    if (lineFrame.taken && lineMarkerFound_ && frame.markerStart >= lineMarkerStart_) continue;
    handOn(frame, lineStamp, sink);
  }
  if (lineFrame.taken) {
    ScannedFrame scanned{lineFrame.payload, lineStamp, 0, 0};
    if (lineStamp.empty()) fillDecoderTime(scanned);
    sink(static_cast<const ScannedFrame&>(scanned));
  }
  reset();
}

}  // namespace brx1
