// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "decode/pass_scan.h"

#include <sys/mman.h>
#include <sys/random.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <ctime>
#include <new>
#include <random>
#include <utility>

namespace brx1 {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsHexDigit(char upper) {
  return (upper >= '0' && upper <= '9') || (upper >= 'A' && upper <= 'F');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The number written by `count` digits at line[at], or -1.
int Number(std::string_view line, std::size_t at, std::size_t count) {
  if (at + count > line.size()) return -1;
  int value = 0;
  for (std::size_t k = at; k < at + count; ++k) {
    if (!IsDigit(line[k])) return -1;
    value = value * 10 + (line[k] - '0');
  }
  return value;
}

// line[at...] reads `text` (upper case letters match either case).
bool Reads(std::string_view line, std::size_t at, std::string_view text) {
  if (at + text.size() > line.size()) return false;
  for (std::size_t k = 0; k < text.size(); ++k)
    if (Upper(line[at + k]) != text[k]) return false;
  return true;
}

// A date and time read from a prefix, before it is placed in a time zone.
struct Fields {
  int year, month, day, hour, minute, second;
};

bool Plausible(const Fields& f) {
  return f.year >= 1970 && f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= 31 &&
         f.hour >= 0 && f.hour <= 23 && f.minute >= 0 && f.minute <= 59 && f.second >= 0 &&
         f.second <= 59;
}

std::tm ToTm(const Fields& f) {
  std::tm t{};
  t.tm_year = f.year - 1900;
  t.tm_mon = f.month - 1;
  t.tm_mday = f.day;
  t.tm_hour = f.hour;
  t.tm_min = f.minute;
  t.tm_sec = f.second;
  t.tm_isdst = -1;  // the zone's rules decide
  return t;
}

// The date exists: converting did not move it (the 31st of April becomes the 1st of May).
bool SameDate(const std::tm& converted, const Fields& f) {
  return converted.tm_year == f.year - 1900 && converted.tm_mon == f.month - 1 &&
         converted.tm_mday == f.day;
}

std::optional<DecoderTime> InUtc(std::time_t seconds) {
  std::tm utc{};
  if (gmtime_r(&seconds, &utc) == nullptr) return std::nullopt;
  DecoderTime time{static_cast<std::int64_t>(seconds), {}};
  time.hhmm[0] = static_cast<char>('0' + utc.tm_hour / 10);
  time.hhmm[1] = static_cast<char>('0' + utc.tm_hour % 10);
  time.hhmm[2] = ':';
  time.hhmm[3] = static_cast<char>('0' + utc.tm_min / 10);
  time.hhmm[4] = static_cast<char>('0' + utc.tm_min % 10);
  return time;
}

// "2025-03-14 12:48:29:" in the decoding machine's local time.
std::optional<DecoderTime> ReadLocalPrefix(std::string_view line) {
  if (!Reads(line, 4, "-") || !Reads(line, 7, "-") || !Reads(line, 10, " ") ||
      !Reads(line, 13, ":") || !Reads(line, 16, ":") || !Reads(line, 19, ":"))
    return std::nullopt;
  const Fields f{Number(line, 0, 4),  Number(line, 5, 2),  Number(line, 8, 2),
                 Number(line, 11, 2), Number(line, 14, 2), Number(line, 17, 2)};
  if (!Plausible(f)) return std::nullopt;
  std::tm local = ToTm(f);
  const std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1) || !SameDate(local, f)) return std::nullopt;
  return InUtc(seconds);
}

// "RX (2025-03-14 12:48Z):" in UTC.
std::optional<DecoderTime> ReadUtcPrefix(std::string_view line) {
  if (!Reads(line, 0, "RX (") || !Reads(line, 8, "-") || !Reads(line, 11, "-") ||
      !Reads(line, 14, " ") || !Reads(line, 17, ":") || !Reads(line, 20, "Z):"))
    return std::nullopt;
  const Fields f{Number(line, 4, 4),  Number(line, 9, 2),  Number(line, 12, 2),
                 Number(line, 15, 2), Number(line, 18, 2), 0};
  if (!Plausible(f)) return std::nullopt;
  std::tm utc = ToTm(f);
  utc.tm_isdst = 0;
  const std::time_t seconds = timegm(&utc);
  if (seconds == static_cast<std::time_t>(-1) || !SameDate(utc, f)) return std::nullopt;
  return InUtc(seconds);
}

// Where the line scan's marker starts: its first "BRX1" once spaces (not tabs) are removed, in
// ASCII letters of either case; the line's size when there is none.
std::size_t LineScanMarkerStart(std::string_view line) {
  static constexpr std::string_view kMarker = "BRX1";
  std::size_t matched = 0, start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = Upper(line[i]);
    if (c == ' ') continue;
    if (c == kMarker[matched]) {
      if (matched == 0) start = i;
      if (++matched == kMarker.size()) return start;
    } else {
      matched = 0;
      if (c == 'B') start = i, matched = 1;
    }
  }
  return line.size();
}

}  // namespace

void PassLineScanner::findStamps(std::string_view line, std::size_t limit) {
  stamps_.clear();
  for (std::size_t colon = 2; colon + 2 < limit; ++colon) {
    if (line[colon] != ':' || !IsDigit(line[colon - 2]) || !IsDigit(line[colon - 1]) ||
        !IsDigit(line[colon + 1]) || !IsDigit(line[colon + 2]))
      continue;
    std::size_t at = colon + 3;
    while (at < limit && IsBlank(line[at])) ++at;
    if (at + 3 <= limit && Reads(line, at, "UTC")) stamps_.push_back({at + 3, colon - 2});
  }
}

std::string FrameFlagNames(std::uint8_t flags) {
  static constexpr std::pair<FrameFlag, std::string_view> kNames[] = {
      {kMarkerDamaged, "marker-damaged"},
      {kDecoderTime, "decoder-time"},
      {kRepeat, "repeat"},
      {kAudio, "audio"}};
  std::string names;
  for (const auto& [flag, name] : kNames) {
    if (!(flags & flag)) continue;
    if (!names.empty()) names.push_back(';');
    names.append(name);
  }
  return names;
}

std::optional<DecoderTime> ReadDecoderTime(std::string_view line) {
  if (auto local = ReadLocalPrefix(line)) return local;
  return ReadUtcPrefix(line);
}

void PassLineScanner::findCandidates(std::string_view line, std::size_t limit, bool limitIsMarker) {
  characters_.clear();
  for (std::size_t i = 0; i < limit; ++i)
    if (!IsBlank(line[i])) characters_.push_back(i);
  const std::size_t n = characters_.size();
  auto at = [&](std::size_t k) { return Upper(line[characters_[k]]); };

  // Rule 2: the markers of the stripped line, left to right, and their lengths (0: none). The
  // end of the searched text is a marker when the line scan's stands there.
  markerLength_.assign(n + 1, 0);
  markerLength_[n] = limitIsMarker ? 4 : 0;
  for (std::size_t k = 0; k + 2 < n;) {
    if (k + 3 < n && at(k) == 'B' && at(k + 1) == 'R' && at(k + 2) == 'X' && at(k + 3) == '1') {
      markerLength_[k] = 4;
      k += 4;
    } else if (at(k) == 'R' && at(k + 1) == 'X' && at(k + 2) == '1' &&
               (k == 0 || at(k - 1) != 'B')) {
      markerLength_[k] = 3;
      k += 3;
    } else {
      ++k;
    }
  }

  // Rule 3: 24 digits after each marker, the 24th ending a word.
  for (std::size_t k = 0; k < n; ++k) {
    if (markerLength_[k] == 0) continue;
    Candidate candidate{characters_[k], markerLength_[k] == 3, {}};
    std::size_t j = k + markerLength_[k];
    int digits = 0;
    while (j < n && digits < 24 && markerLength_[j] == 0 && IsHexDigit(at(j)))
      candidate.payload[digits++] = at(j++);
    if (digits != 24) continue;
    const std::size_t after = characters_[j - 1] + 1;  // the byte after the 24th digit
    const bool endsWord = after == line.size() || IsBlank(line[after]) ||
                          (after == limit && limitIsMarker) || (j < n && markerLength_[j] != 0);
    if (endsWord) candidates_.push_back(candidate);
  }
}

const std::vector<ScannedFrame>& PassLineScanner::scan(std::string_view line,
                                                       std::string_view lineStamp,
                                                       const LineScanFrame& lineFrame) {
  candidates_.clear();
  frames_.clear();
  const std::size_t limit = lineFrame.taken ? LineScanMarkerStart(line) : line.size();
  findCandidates(line, limit, lineFrame.taken);
  if (!candidates_.empty()) findStamps(line, limit);
  // Candidates and stamps both come in line order: the last stamp that ends before a marker is
  // found by moving on through the stamps.
  std::size_t nextStamp = 0;
  for (const Candidate& candidate : candidates_) {
    while (nextStamp < stamps_.size() && stamps_[nextStamp].end <= candidate.markerStart)
      ++nextStamp;
    std::string_view stamp =
        nextStamp == 0 ? lineStamp : line.substr(stamps_[nextStamp - 1].start, 5);
    frames_.push_back({std::string_view(candidate.payload, 24), stamp,
                       static_cast<std::uint8_t>(candidate.damaged ? kMarkerDamaged : 0), 0});
  }
  if (lineFrame.taken) frames_.push_back({lineFrame.payload, lineStamp, 0, 0});
  // Rule 5's last resort, read only when a frame needs it.
  bool prefixRead = false;
  for (ScannedFrame& frame : frames_) {
    if (!frame.timeStamp.empty()) continue;
    if (!prefixRead) prefix_ = ReadDecoderTime(line), prefixRead = true;
    if (!prefix_) break;
    frame.timeStamp = std::string_view(prefix_->hhmm, 5);
    frame.flags |= kDecoderTime;
    frame.decoderTime = prefix_->utcSeconds;
  }
  return frames_;
}

void BatchRepeatFinder::spread() {
  // Partitions of 1024 to 2048 frames, searched through tables of at most 4096 slots (32 KiB).
  constexpr int kFramesPerPartition = 2048;
  const std::size_t frames = hashes_.size();
  const int bits = std::bit_width(frames / kFramesPerPartition);
  const int shift = 64 - bits;
  auto partitionOf = [shift, bits](std::uint64_t hash) {
    return bits == 0 ? std::size_t{0} : static_cast<std::size_t>(hash >> shift);
  };
  starts_.assign((std::size_t{1} << bits) + 1, 0);
  for (std::uint64_t hash : hashes_) ++starts_[partitionOf(hash) + 1];
  for (std::size_t p = 1; p < starts_.size(); ++p) starts_[p] += starts_[p - 1];
  entries_.resize(frames);
  // The starts move on while the frames are spread, and are restored after.
  for (std::size_t n = 0; n < frames; ++n) {
    const std::uint64_t hash = hashes_[n];
    entries_[starts_[partitionOf(hash)]++] = {static_cast<std::uint32_t>(hash),
                                              static_cast<std::uint32_t>(n + 1)};
  }
  for (std::size_t p = starts_.size() - 1; p > 0; --p) starts_[p] = starts_[p - 1];
  starts_[0] = 0;
}

const FrameHash::Key& FrameHash::ProcessKey() {
  static const Key key = [] {
    Key drawn{};
    if (getrandom(&drawn, sizeof drawn, 0) != static_cast<ssize_t>(sizeof drawn)) {
      std::random_device device;  // getrandom is missing before Linux 3.17
      drawn.k0 = std::uint64_t{device()} << 32 | device();
      drawn.k1 = std::uint64_t{device()} << 32 | device();
    }
    return drawn;
  }();
  return key;
}

std::uint64_t FrameHash::OfOther(std::string_view payload, std::string_view timeStamp) {
  std::string words(8, '\0');
  const std::uint64_t length = payload.size();
  std::memcpy(words.data(), &length, 8);
  words.append(payload).append(timeStamp);
  const Key& key = ProcessKey();
  // A key of its own: the words of a usual frame under the first key never meet these.
  return SipHash<1, 3>(key.k0 ^ 0x5555555555555555u, key.k1, words);
}

namespace {

// The table's memory: pages mapped from the system, zero until written.
std::uint64_t* MapTable(std::size_t bytes) {
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  madvise(memory, bytes, MADV_HUGEPAGE);
  return static_cast<std::uint64_t*>(memory);
}

void UnmapTable(std::uint64_t* table, std::size_t bytes) {
  if (table != nullptr) munmap(table, bytes);
}

// Gives back the whole pages of table[from, to) (byte offsets); they read as zero after.
void ReleasePages(std::uint64_t* table, std::size_t from, std::size_t to) {
  const std::size_t page = 4096;
  from = (from + page - 1) / page * page;
  to = to / page * page;
  if (to > from) madvise(reinterpret_cast<char*>(table) + from, to - from, MADV_DONTNEED);
}

}  // namespace

RepeatFinder::RepeatFinder(const RepeatFinder& other) {
  *this = other;
}

RepeatFinder& RepeatFinder::operator=(const RepeatFinder& other) {
  if (this == &other) return *this;
  UnmapTable(table_, tableBytes());
  table_ = nullptr;
  buckets_ = other.buckets_;
  count_ = other.count_;
  bucketsRead_ = other.bucketsRead_;
  if (buckets_ != 0) {
    table_ = MapTable(tableBytes());
    std::memcpy(table_, other.table_, tableBytes());
  }
  return *this;
}

RepeatFinder::~RepeatFinder() {
  UnmapTable(table_, tableBytes());
}

void RepeatFinder::clear() {
  // Cleared in place: pages given back would each cost a fault when written again.
  if (table_ != nullptr) std::memset(table_, 0, tableBytes());
  count_ = 0;
  bucketsRead_ = 0;
}

bool RepeatFinder::insert(std::uint64_t* table, std::size_t buckets, std::uint64_t hash) {
  std::size_t bucket =
      static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * buckets) >> 64);
  for (;;) {
    ++bucketsRead_;
    std::uint64_t* at = table + bucket * kBucket;
    for (std::size_t k = 0; k < kBucket; ++k) {
      if (at[k] == hash) return false;
      if (at[k] == 0) {
        at[k] = hash;
        return true;
      }
    }
    if (++bucket == buckets) bucket = 0;
  }
}

bool RepeatFinder::repeats(std::string_view payload, std::string_view timeStamp) {
  if (count_ + 1 > buckets_ * kBucket / 8 * 7) grow();
  std::uint64_t hash = HashOf(payload, timeStamp);
  if (hash == 0) hash = 1;  // 0 marks a free place
  if (!insert(table_, buckets_, hash)) return true;
  ++count_;
  return false;
}

void RepeatFinder::grow() {
  const std::size_t buckets = std::max<std::size_t>(64, buckets_ + buckets_ / 2);
  std::uint64_t* table = MapTable(buckets * kBucketBytes);
  const std::uint64_t readBefore = bucketsRead_;
  // In bucket order: the hashes come nearly in the order of their new places, so the new
  // table's pages fill one after another while the old table's are given back.
  constexpr std::size_t kReleaseEvery = 1 << 18;
  std::size_t released = 0;
  for (std::size_t k = 0; k < buckets_ * kBucket; ++k) {
    if (table_[k] != 0) insert(table, buckets, table_[k]);
    const std::size_t done = (k + 1) * sizeof(std::uint64_t);
    if (done - released >= kReleaseEvery) {
      ReleasePages(table_, released, done);
      released = done;
    }
  }
  bucketsRead_ = readBefore;  // a frame's reads, not the table's moves
  UnmapTable(table_, tableBytes());
  table_ = table;
  buckets_ = buckets;
}

}  // namespace brx1
