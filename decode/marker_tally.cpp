// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "decode/marker_tally.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "decode/beacon_scanner.h"
#include "decode/utf8.h"

namespace brx1 {
namespace {

constexpr std::string_view kMarker = "BRX1";
// A tally keeps a place to go on from in every 2^16 bytes: going on costs at most that much more
// than the lines changed, and a 64 MiB log keeps 1024 of them.
constexpr int kResumeShift = 16;

char Upper(unsigned char b) {
  return static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b);
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The line scan's reading of one line: the characters after its first marker, blanks removed,
// each well-formed UTF-8 sequence one character. Returns -1 when the line holds no marker.
long long CharactersAfterMarker(const unsigned char* p, std::size_t size) {
  std::size_t progress = 0;
  std::size_t i = 0;
  for (; i < size && progress < kMarker.size(); ++i) {
    const unsigned char b = p[i];
    if (b == ' ') continue;
    const char c = Upper(b);
    if (c == kMarker[progress])
      ++progress;
    else
      progress = c == 'B' ? 1 : 0;
  }
  if (progress < kMarker.size()) return -1;
  long long characters = 0;
  while (i < size) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      if (b != ' ') ++characters;
      ++i;
    } else {
      ++characters;
      i += Utf8SequenceLength(p + i, size - i);
    }
  }
  return characters;
}

// The pass scan's markers on a line without its blanks (space and tab), upper-cased: "BRX1", and
// "RX1" where no "B" stands before it. The reason a rejected one failed: a payload cut short by a
// character that is no hexadecimal digit, else a wrong number of digits.
struct PassMarkers {
  int count = 0;
  bool cutByNonHex = false;
};

PassMarkers FindPassMarkers(std::string& stripped, std::string_view line) {
  stripped.clear();
  for (const char b : line)
    if (b != ' ' && b != '\t') stripped.push_back(Upper(static_cast<unsigned char>(b)));
  PassMarkers found;
  const std::size_t n = stripped.size();
  auto markerAt = [&](std::size_t i) -> std::size_t {
    if (stripped.compare(i, 4, "BRX1") == 0) return 4;
    if (stripped.compare(i, 3, "RX1") == 0 && (i == 0 || stripped[i - 1] != 'B')) return 3;
    return 0;
  };
  for (std::size_t i = 0; i < n;) {
    const std::size_t length = markerAt(i);
    if (length == 0) {
      ++i;
      continue;
    }
    ++found.count;
    i += length;
    int digits = 0;
    while (i < n && digits < kPayloadLength && IsHexDigit(stripped[i]) && markerAt(i) == 0) {
      ++digits;
      ++i;
    }
    if (digits < kPayloadLength && i < n && markerAt(i) == 0) found.cutByNonHex = true;
  }
  return found;
}

std::size_t LineEnd(const unsigned char* p, std::size_t begin, std::size_t size) {
  while (begin < size && p[begin] != '\n' && p[begin] != '\r') ++begin;
  return begin;
}

// After one line end: CR, LF, or CR LF.
std::size_t NextLineStart(const unsigned char* p, std::size_t end, std::size_t size) {
  if (end < size && p[end++] == '\r' && end < size && p[end] == '\n') ++end;
  return end;
}

// Reads one line by the scan's rules: its markers, and the frames the scan takes from it.
class MarkerReader {
 public:
  explicit MarkerReader(ScanMode mode) : mode_(mode) {}

  MarkerLine read(std::string_view text, int line, std::size_t begin, std::size_t end) {
    MarkerLine read{line, begin, end, RejectReason::WrongLength, 0, 0};
    const std::string_view bytes = text.substr(begin, end - begin);
    // Only a line with an X can hold a marker: most lines of a log without one cost a search.
    if (std::memchr(bytes.data(), 'X', bytes.size()) == nullptr &&
        std::memchr(bytes.data(), 'x', bytes.size()) == nullptr)
      return read;
    if (mode_ == ScanMode::Line) {
      const long long after =
          CharactersAfterMarker(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
      if (after >= 0) {
        read.markers = 1;
        read.frames = after == kPayloadLength ? 1 : 0;
      }
      return read;
    }
    const PassMarkers markers = FindPassMarkers(stripped_, bytes);
    if (markers.count == 0) return read;
    read.markers = markers.count;
    passScan_.scan(bytes, /*atEnd=*/true, [&read](const ScannedFrame&) { ++read.frames; });
    if (markers.cutByNonHex) read.reason = RejectReason::NotHex;
    return read;
  }

 private:
  ScanMode mode_;
  BeaconScanner passScan_{ScanMode::Pass};
  std::string stripped_;
};

}  // namespace

std::string_view RejectReasonText(RejectReason reason) {
  switch (reason) {
    case RejectReason::WrongLength:
      return "wrong length";
    case RejectReason::NotHex:
      return "not hex";
  }
  return {};
}

MarkerTally TallyMarkers(std::string_view text, ScanMode mode) {
  MarkerTally tally;
  TallyMarkersFrom(text, mode, TallyResume{}, tally);
  return tally;
}

TallyResume ResumeBefore(const MarkerTally& tally, std::string_view text, std::size_t unchanged) {
  unchanged = std::min(unchanged, text.size());
  auto usable = [&](const TallyResume& resume) {
    return resume.offset < unchanged || resume.offset == 0 ||
           (resume.offset == unchanged && text[unchanged - 1] == '\n');
  };
  if (usable(tally.lastLine)) return tally.lastLine;
  const auto after =
      std::partition_point(tally.resumes.begin(), tally.resumes.end(),
                           [&](const TallyResume& resume) { return usable(resume); });
  return after == tally.resumes.begin() ? TallyResume{} : *(after - 1);
}

void TallyMarkersFrom(std::string_view text, ScanMode mode, const TallyResume& from,
                      MarkerTally& tally) {
  tally.markers = from.markers;
  tally.rejected.resize(std::min(tally.rejected.size(), from.rejected));
  while (!tally.resumes.empty() && tally.resumes.back().offset > from.offset)
    tally.resumes.pop_back();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  MarkerReader reader(mode);
  int line = from.line - 1;
  std::size_t begin = from.offset;
  TallyResume lineStart = from;
  while (begin < size) {
    ++line;
    lineStart = {begin, line, tally.markers, tally.rejected.size()};
    if (begin >> kResumeShift >
        (tally.resumes.empty() ? 0 : tally.resumes.back().offset >> kResumeShift))
      tally.resumes.push_back(lineStart);
    const std::size_t end = LineEnd(p, begin, size);
    const MarkerLine read = reader.read(text, line, begin, end);
    if (read.markers > 0) {
      tally.markers += static_cast<std::size_t>(read.markers);
      if (read.frames < read.markers) tally.rejected.push_back(read);
    }
    begin = NextLineStart(p, end, size);
  }
  // The last line: the one after a final line end (empty), else the last one tallied.
  tally.lastLine = size > from.offset && (p[size - 1] == '\n' || p[size - 1] == '\r')
                       ? TallyResume{size, line + 1, tally.markers, tally.rejected.size()}
                       : lineStart;
}

std::vector<MarkerLine> MarkerLinesFrom(std::string_view text, ScanMode mode,
                                        const TallyResume& from, int first, int count) {
  std::vector<MarkerLine> lines;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  MarkerReader reader(mode);
  const long long stop = static_cast<long long>(first) + count;
  int line = from.line;
  for (std::size_t begin = from.offset; begin < size && line < stop; ++line) {
    const std::size_t end = LineEnd(p, begin, size);
    if (line >= first) {
      const MarkerLine read = reader.read(text, line, begin, end);
      if (read.markers > 0) lines.push_back(read);
    }
    begin = NextLineStart(p, end, size);
  }
  return lines;
}

std::size_t CountFrames(std::string_view text, ScanMode mode) {
  BeaconScanner scanner(mode);
  std::size_t frames = 0;
  scanner.scan(text, /*atEnd=*/true, [&frames](const ScannedFrame&) { ++frames; });
  return frames;
}

}  // namespace brx1
