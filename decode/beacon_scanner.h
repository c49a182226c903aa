// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The beacon text scanner: finds beacon frames and their time stamps in a Morse decoder's output.
//
// A beacon line, once upper-cased and stripped of blanks, reads
//     [hh:mmUTC] ... BRX1 <24 payload characters><line end>
// A time of five characters just before "UTC" becomes the current time stamp, which the frames of
// that line and of the lines after it carry until another time comes along. A line is accepted
// when exactly 24 characters follow its first "BRX1"; whether they are hexadecimal digits is the
// field decoder's matter.
//
// The scanner is a state machine over bytes, so the same code serves a whole text held in memory
// (the window) and a stream read in chunks (the command line), and gives the same frames for
// both: a line may be split anywhere, even inside a character. Short lines of plain ASCII, most
// of a log, go through a fast path of the same rules (decode/short_lines.h), called at the start
// of a line; it declines any line it cannot take whole, and the state machine takes that line.
//
// In the pass scan (decode/pass_scan.h) the state machine also hands the bytes of the line it
// reads to the pass rules as they come (PassLineStream, in pieces of at most kPassPiece bytes),
// which hand on each frame as soon as nothing later on the line can change it: memory does not
// grow with the line. The fast path then takes only lines on which the pass rules find at most
// one frame, which it can tell from its masks: lines without an "X" (every marker holds one), and
// most lines with one (short_lines.h). useWholeLinePassScan() keeps each line until it ends and
// reads it whole (PassLineScanner), the plain twin that tests check the stream against.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "decode/pass_scan.h"
#include "decode/pass_stream.h"
#include "decode/payload_decoder.h"
#include "decode/short_lines.h"
#include "decode/telemetry_tables.h"
#include "decode/utf8.h"

namespace brx1 {

class BeaconScanner {
 public:
  explicit BeaconScanner(ScanMode mode = ScanMode::Line) : mode_(mode) {}

  // Scans the next bytes of the input and calls sink(const ScannedFrame&) for every frame, in
  // input order (the repeat flag is the caller's: RepeatFinder). Returns how many bytes it
  // consumed: all of them when atEnd is true (which also ends the last line), otherwise all but an
  // unfinished UTF-8 sequence at the very end, which the caller presents again at the start of the
  // next call.
  template <class Sink>
  std::size_t scan(std::string_view input, bool atEnd, Sink&& sink);

  // Turns the fast path off, so that tests can check it against the state machine alone.
  void useGeneralPathOnly() { shortLines_ = nullptr; }
  // Builds the fast path's work from the given instruction set, which the processor must run.
  void useInstructionSet(InstructionSet set) { shortLines_ = ShortLineTakerFor(set, mode_); }
  // Pass scan: keeps each line whole until it ends and reads it at once (PassLineScanner).
  void useWholeLinePassScan() { wholeLinePass_ = true; }

 private:
  static constexpr std::string_view kMarker = "BRX1";
  static constexpr std::size_t kStampLength = 5;
  // Bytes of a long line the state machine reads before the pass rules see them.
  static constexpr std::size_t kPassPiece = 4096;

  // A character packed into 32 bits: ASCII as its byte (upper-cased), otherwise its bytes with
  // the first in the low byte. Packing loses nothing, since only ASCII bytes can be below 0x80.
  static std::uint32_t Pack(const unsigned char* p, std::size_t length);
  static void AppendPacked(std::string& out, std::uint32_t packed);

  void takeCharacter(std::uint32_t packed, const unsigned char* bytes, std::size_t length);
  template <class Sink>
  void endLine(Sink& sink);
  // Steps over the line end at p[i] (CR, LF or CR LF) and returns where the next line starts. A
  // CR at the end of the bytes at hand leaves the question of a LF to the next call.
  std::size_t skipLineEnd(const unsigned char* p, std::size_t i, std::size_t end) {
    if (p[i++] == '\r') {
      if (i == end)
        lineEndedWithCr_ = true;
      else if (p[i] == '\n')
        ++i;
    }
    return i;
  }
  // The fast path over the lines that start at p (see short_lines.h): hands its frames to the
  // sink and returns the bytes it took, 0 when it declines the first line.
  template <class Sink>
  std::size_t takeShortLines(const unsigned char* p, std::size_t size, bool atEnd, Sink& sink);

  // Pass scan: hands line[from, to) of the current line on to the pass rules.
  template <class Sink>
  void passTake(const unsigned char* from, const unsigned char* to, Sink& sink);

  ScanMode mode_;
  bool wholeLinePass_ = false;
  PassLineStream passStream_;
  PassLineScanner passLine_;   // the whole-line twin
  std::string passLineBytes_;  // the twin's: the bytes of the line the state machine reads

  // Across lines.
  std::string timeStamp_;
  bool lineEndedWithCr_ = false;  // a LF right after it belongs to the same line end
  // The fast path, chosen once for the processor; none: the state machine alone.
  ShortLineTaker shortLines_ = ShortLineTakerFor(ChosenInstructionSet(), mode_);
  bool lineStarted_ = false;  // the state machine has taken bytes of the current line

  // Within the current line; characters are counted after blanks are removed.
  std::uint64_t characters_ = 0;
  std::array<std::uint32_t, 8> recent_{};  // the last characters, until "UTC" was found
  int utcProgress_ = 0;                    // characters of "UTC" matched so far
  bool utcFound_ = false;
  std::size_t markerProgress_ = 0;  // characters of the marker matched so far
  bool markerFound_ = false;
  std::uint64_t afterMarker_ = 0;  // characters after the first marker
  std::string payload_;            // the first 24 of them
};

inline std::uint32_t BeaconScanner::Pack(const unsigned char* p, std::size_t length) {
  std::uint32_t packed = 0;
  for (std::size_t i = 0; i < length; ++i) packed |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return packed;
}

inline void BeaconScanner::AppendPacked(std::string& out, std::uint32_t packed) {
  // A lone lead byte (one that begins no well-formed sequence here) is stored as U+FFFD. Kept as
  // it is, it could join the bytes that follow a removed blank into a character the line never
  // held, and the payload would read back one character short. Other bytes that begin no
  // character can never join anything and are kept as they are.
  if (packed >= 0xC2 && packed <= 0xF4) {
    out.append("\xEF\xBF\xBD");
    return;
  }
  do {
    out.push_back(static_cast<char>(packed & 0xFF));
    packed >>= 8;
  } while (packed != 0);
}

inline void BeaconScanner::takeCharacter(std::uint32_t packed, const unsigned char* bytes,
                                         std::size_t length) {
  ++characters_;
  if (!utcFound_) {
    recent_[characters_ & 7] = packed;
    if (utcProgress_ == 2 && packed == 'C') {
      utcFound_ = true;
      // "UTC" begins at characters_ - 2; five characters before it make the time stamp.
      const std::uint64_t position = characters_ - 2;
      if (position > kStampLength) {
        timeStamp_.clear();
        for (std::uint64_t k = position - kStampLength; k < position; ++k)
          AppendPacked(timeStamp_, recent_[k & 7]);
      }
    } else if (utcProgress_ == 1 && packed == 'T') {
      utcProgress_ = 2;
    } else {
      utcProgress_ = packed == 'U' ? 1 : 0;
    }
  }
  if (!markerFound_) {
    if (packed == static_cast<unsigned char>(kMarker[markerProgress_])) {
      if (++markerProgress_ == kMarker.size()) {
        markerFound_ = true;
        payload_.clear();
      }
    } else {
      markerProgress_ = packed == 'B' ? 1 : 0;
    }
  } else if (++afterMarker_ <= kPayloadLength) {
    if (length == 1)
      AppendPacked(payload_, packed);
    else
      payload_.append(reinterpret_cast<const char*>(bytes), length);
  }
}

template <class Sink>
void BeaconScanner::endLine(Sink& sink) {
  const bool taken = markerFound_ && afterMarker_ == kPayloadLength;
  if (mode_ == ScanMode::Pass && wholeLinePass_) {
    for (const ScannedFrame& frame : passLine_.scan(passLineBytes_, timeStamp_, {taken, payload_}))
      sink(frame);
    passLineBytes_.clear();
  } else if (mode_ == ScanMode::Pass) {
    passStream_.endLine(timeStamp_, {taken, payload_}, sink);
  } else if (taken) {
    sink(ScannedFrame{payload_, timeStamp_});
  }
  characters_ = 0;
  utcProgress_ = 0;
  utcFound_ = false;
  markerProgress_ = 0;
  markerFound_ = false;
  afterMarker_ = 0;
  lineStarted_ = false;
}

template <class Sink>
void BeaconScanner::passTake(const unsigned char* from, const unsigned char* to, Sink& sink) {
  const std::string_view bytes(reinterpret_cast<const char*>(from),
                               static_cast<std::size_t>(to - from));
  if (wholeLinePass_) {
    passLineBytes_.append(bytes);
    return;
  }
  passStream_.feed(bytes);
  passStream_.release({utcFound_, timeStamp_, markerFound_ && afterMarker_ > kPayloadLength}, sink);
}

template <class Sink>
std::size_t BeaconScanner::takeShortLines(const unsigned char* p, std::size_t size, bool atEnd,
                                          Sink& sink) {
  ShortLineBatch batch;
  const std::size_t taken = shortLines_(p, size, atEnd, batch);
  for (int k = 0; k < batch.frames; ++k) {
    const ShortLineBatch::Line& line = batch.lines[static_cast<std::size_t>(k)];
    sink(ScannedFrame{
        line.Payload(),
        line.timeStamp == 0
            ? std::string_view(timeStamp_)
            : std::string_view(reinterpret_cast<const char*>(&line.timeStamp), kStampLength)});
  }
  if (batch.timeStamp != 0)
    timeStamp_.assign(reinterpret_cast<const char*>(&batch.timeStamp), kStampLength);
  if (taken != 0) lineEndedWithCr_ = batch.endedWithCr;
  return taken;
}

template <class Sink>
std::size_t BeaconScanner::scan(std::string_view input, bool atEnd, Sink&& sink) {
  const auto* p = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t end = atEnd ? input.size() : input.size() - Utf8IncompleteTail(p, input.size());
  std::size_t i = 0;
  if (lineEndedWithCr_ && i < end) {
    if (p[i] == '\n') ++i;
    lineEndedWithCr_ = false;
  }
  const bool keepBytes = mode_ == ScanMode::Pass;
  std::size_t lineFrom = i;  // the pass scan keeps the line's bytes from here on
  while (i < end) {
    if (!lineStarted_ && shortLines_ != nullptr) {
      if (const std::size_t taken = takeShortLines(p + i, end - i, atEnd, sink)) {
        i += taken;
        lineFrom = i;
        continue;
      }
    }
    lineStarted_ = true;
    if (keepBytes && i - lineFrom >= kPassPiece) {
      passTake(p + lineFrom, p + i, sink);
      lineFrom = i;
    }
    // Once the line is known to be rejected and its time is settled, nothing on the rest of it
    // matters to the line scan: skip to its end (the pass rules still read it, piece by piece).
    if (utcFound_ && afterMarker_ > kPayloadLength) {
      const std::size_t stop = keepBytes ? std::min(end, lineFrom + kPassPiece) : end;
      while (i < stop && p[i] != '\n' && p[i] != '\r') ++i;
      if (i == end) break;
      if (i == stop) continue;
    }
    const unsigned char b = p[i];
    if (b < 0x80) {
      if (b == '\n' || b == '\r') {
        if (keepBytes) passTake(p + lineFrom, p + i, sink);
        endLine(sink);
        i = skipLineEnd(p, i, end);
        lineFrom = i;
        continue;
      }
      if (b != ' ') {
        const unsigned char upper = (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 32) : b;
        takeCharacter(upper, &upper, 1);
      }
      ++i;
    } else {
      const std::size_t length = Utf8SequenceLength(p + i, end - i);
      takeCharacter(Pack(p + i, length), p + i, length);
      i += length;
    }
  }
  if (keepBytes && lineStarted_) passTake(p + lineFrom, p + end, sink);
  if (atEnd) {
    endLine(sink);
    lineEndedWithCr_ = false;
  }
  return end;
}

// Parses the whole text into the frame table: FrameCount becomes the number of frames and slots
// 1 to FrameCount hold their payloads, time stamps, decoded values and, in the pass scan, their
// flags. Slots above keep what they held.
void DecodeInputText(std::string_view text, TelemetryTables& tables,
                     ScanMode mode = ScanMode::Line);

}  // namespace brx1
