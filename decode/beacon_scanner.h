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
// both: a line may be split anywhere, even inside a character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "decode/payload_decoder.h"
#include "decode/telemetry_tables.h"
#include "decode/utf8.h"

namespace brx1 {

class BeaconScanner {
 public:
  // Starts a new parse: no line under way, no current time stamp.
  void reset() { *this = BeaconScanner(); }

  // Scans the next bytes of the input and calls sink(payload, timeStamp) for every accepted line,
  // in input order. Returns how many bytes it consumed: all of them when atEnd is true (which also
  // ends the last line), otherwise all but an unfinished UTF-8 sequence at the very end, which the
  // caller presents again at the start of the next call.
  template <class Sink>
  std::size_t scan(std::string_view input, bool atEnd, Sink&& sink);

 private:
  static constexpr std::string_view kMarker = "BRX1";
  static constexpr std::size_t kStampLength = 5;

  // A character packed into 32 bits: ASCII as its byte (upper-cased), otherwise its bytes with
  // the first in the low byte. Packing loses nothing, since only ASCII bytes can be below 0x80.
  static std::uint32_t Pack(const unsigned char* p, std::size_t length);
  static void AppendPacked(std::string& out, std::uint32_t packed);

  void takeCharacter(std::uint32_t packed, const unsigned char* bytes, std::size_t length);
  template <class Sink>
  void endLine(Sink& sink);

  // Across lines.
  std::string timeStamp_;
  bool lineEndedWithCr_ = false;  // a LF right after it belongs to the same line end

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
      payload_.push_back(static_cast<char>(packed));
    else
      payload_.append(reinterpret_cast<const char*>(bytes), length);
  }
}

template <class Sink>
void BeaconScanner::endLine(Sink& sink) {
  if (markerFound_ && afterMarker_ == kPayloadLength)
    sink(std::string_view(payload_), std::string_view(timeStamp_));
  characters_ = 0;
  utcProgress_ = 0;
  utcFound_ = false;
  markerProgress_ = 0;
  markerFound_ = false;
  afterMarker_ = 0;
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
  while (i < end) {
    // Once the line is known to be rejected and its time is settled, nothing on the rest of it
    // matters: skip to its end.
    if (utcFound_ && afterMarker_ > kPayloadLength) {
      while (i < end && p[i] != '\n' && p[i] != '\r') ++i;
      if (i == end) break;
    }
    const unsigned char b = p[i];
    if (b < 0x80) {
      if (b == '\n' || b == '\r') {
        endLine(sink);
        ++i;
        if (b == '\r') {
          if (i < end) {
            if (p[i] == '\n') ++i;
          } else {
            lineEndedWithCr_ = true;
          }
        }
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
  if (atEnd) {
    endLine(sink);
    lineEndedWithCr_ = false;
  }
  return end;
}

// Parses the whole text into the frame table: FrameCount becomes the number of accepted lines and
// slots 1 to FrameCount hold their payloads, time stamps and decoded values. Slots above keep
// what they held.
void DecodeInputText(std::string_view text, TelemetryTables& tables);

}  // namespace brx1
