// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The pass scan: every beacon on a line, for Morse decoders that print a whole pass as one line.
//
// The line scan takes a line as a frame when exactly 24 characters follow its first "BRX1"; that
// suits a station that pastes one beacon per line. Many decoders print a whole pass on one line,
// in any case, with or without word gaps, unknown signs as "*", "#", "_" or tokens like "<SK>",
// noise runs of E, T and I, and the first letter of a transmission often lost. The pass scan
// finds every beacon in such a line by these rules (a blank is a space or a tab; the stripped line
// is the line without its blanks):
//
//   1. When the line scan takes the line, its frame comes first to this scan too, with the same
//      time stamp and validity; only the text before that frame's marker is searched further.
//   2. Every "BRX1" of the stripped line, left to right and not overlapping, starts a candidate;
//      so does an "RX1" that does not directly follow a "B" (a first letter lost), flagged
//      marker-damaged.
//   3. After the marker, hexadecimal digits are collected, blanks skipped, until the 24th digit,
//      a character that is no digit, the start of the next marker or the line's end. The
//      candidate is a frame when it has 24 digits and its 24th ends a word: a blank, the line's
//      end or a marker follows it.
//   4. No letter is ever read as a digit (no O for 0): Morse errors come from timing, not from
//      letter shapes, and a repaired frame would look valid while being wrong.
//   5. A frame's time stamp is the last "HH:MM UTC" before its marker on its line, else the
//      line's (as the line scan keeps it). A frame still without one, on a line that starts
//      with a decoder's time prefix, takes the prefix's time in UTC, flagged decoder-time.
//   6. A frame with the payload and time stamp of an earlier frame of the same parse is a
//      repeat: kept, and flagged (RepeatFinder).
//   7. Frames come in text order: by line, then by marker.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brx1 {

// How the scanner reads lines: one frame per line (the line scan), or every beacon on a line.
enum class ScanMode { Line, Pass };

// What the pass scan says about a frame, beside its payload and time stamp.
enum FrameFlag : std::uint8_t {
  kMarkerDamaged = 1,  // its marker lost its "B"
  kDecoderTime = 2,    // its time stamp comes from a decoder's prefix of its line
  kRepeat = 4,         // the same payload and time stamp came before in this parse
  kAudio = 8,          // decoded from audio by this program, not from a decoder's text
};

// "marker-damaged;decoder-time": the flags' names joined by ';', in this order.
std::string FrameFlagNames(std::uint8_t flags);

// One frame as the scanner hands it on.
struct ScannedFrame {
  std::string_view payload;
  std::string_view timeStamp;
  std::uint8_t flags = 0;
  // With kDecoderTime: the prefix's date and time in UTC, in seconds since 1970.
  std::int64_t decoderTime = 0;
};

// A decoder's time prefix at the start of a line, in UTC.
struct DecoderTime {
  std::int64_t utcSeconds;  // since 1970
  char hhmm[5];             // "12:48"
};

// Reads a decoder's time prefix at the very start of `line`:
//   "2025-03-14 12:48:29: "     the decoding machine's local time (the system's time zone);
//   "RX (2025-03-14 12:48Z): "  UTC.
// Nothing when the line does not start with one, or its date or time does not exist.
std::optional<DecoderTime> ReadDecoderTime(std::string_view line);

// What the line scan made of a line.
struct LineScanFrame {
  bool taken = false;
  std::string_view payload;  // as the line scan stores it
  bool valid = false;        // its 24 characters are hexadecimal digits
};

// The pass scan of whole lines, one at a time. Keeps its buffers from line to line.
class PassLineScanner {
 public:
  // Scans `line` (without its line end). `lineStamp` is the time stamp the line scan keeps after
  // this line, `lineFrame` what the line scan made of it. Returns the line's frames in text
  // order, valid until the next call; the repeat flag is the caller's (RepeatFinder).
  const std::vector<ScannedFrame>& scan(std::string_view line, std::string_view lineStamp,
                                        const LineScanFrame& lineFrame);

 private:
  struct Candidate {
    std::size_t markerStart;  // byte of the line where the marker starts
    bool damaged;
    char payload[24];  // upper case
  };
  // An "HH:MM UTC" of the line: the byte after its "UTC", and where its five characters start.
  struct Stamp {
    std::size_t end, start;
  };
  // Rules 2 and 3 over line[0, limit); `limitIsMarker`: the line scan's marker stands at limit.
  void findCandidates(std::string_view line, std::size_t limit, bool limitIsMarker);
  // Every "HH:MM UTC" (blanks allowed before "UTC") of line[0, limit), in line order.
  void findStamps(std::string_view line, std::size_t limit);

  std::vector<Candidate> candidates_;
  std::vector<Stamp> stamps_;
  std::vector<ScannedFrame> frames_;
  std::vector<std::size_t> characters_;     // bytes of the line that are no blank
  std::vector<std::uint8_t> markerLength_;  // by character: a marker's length starting there
  std::optional<DecoderTime> prefix_;       // the line's decoder prefix, once read
};

// A keyed hash of a frame's payload and time stamp: SipHash-1-3 under a key drawn at random when
// the process first asks for one. Without the key no input can aim at equal hashes, or at hashes
// that crowd one part of a table; with it, as a pseudo-random function, two different frames get
// the same 64 bits with a chance of 2^-64.
//
// The usual frame (a payload of 24 bytes, a stamp of up to 7) is hashed as four words: the
// payload, then the stamp's bytes with its length + 1 in the top byte. Other frames are hashed
// under a second key as the payload's length, the payload and the stamp, so that no two frames,
// usual or not, are hashed from the same words under the same key.
class FrameHash {
 public:
  // Inline for the usual frame, whose texts are at hand while the caller scans.
  static std::uint64_t Of(std::string_view payload, std::string_view timeStamp) {
    if (payload.size() != 24 || timeStamp.size() != 5) return OfOther(payload, timeStamp);
    std::uint64_t words[4];
    std::memcpy(words, payload.data(), 24);
    std::uint32_t first;
    std::memcpy(&first, timeStamp.data(), 4);
    words[3] = first | std::uint64_t{static_cast<unsigned char>(timeStamp[4])} << 32 |
               std::uint64_t{5 + 1} << 56;
    return OfWords(words);
  }
  // SipHash-c-d of `bytes` under the key (k0, k1), as its authors define it.
  template <int C, int D>
  static std::uint64_t SipHash(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

 private:
  struct State {
    std::uint64_t v0, v1, v2, v3;
    void round() {
      v0 += v1, v1 = std::rotl(v1, 13), v1 ^= v0, v0 = std::rotl(v0, 32);
      v2 += v3, v3 = std::rotl(v3, 16), v3 ^= v2;
      v0 += v3, v3 = std::rotl(v3, 21), v3 ^= v0;
      v2 += v1, v1 = std::rotl(v1, 17), v1 ^= v2, v2 = std::rotl(v2, 32);
    }
    State(std::uint64_t k0, std::uint64_t k1)
        : v0(k0 ^ 0x736f6d6570736575u),
          v1(k1 ^ 0x646f72616e646f6du),
          v2(k0 ^ 0x6c7967656e657261u),
          v3(k1 ^ 0x7465646279746573u) {}
    template <int C>
    void take(std::uint64_t m) {
      v3 ^= m;
      for (int r = 0; r < C; ++r) round();
      v0 ^= m;
    }
    template <int D>
    std::uint64_t finish() {
      v2 ^= 0xFF;
      for (int r = 0; r < D; ++r) round();
      return v0 ^ v1 ^ v2 ^ v3;
    }
  };
  struct Key {
    std::uint64_t k0, k1;
  };
  static const Key& ProcessKey();
  static std::uint64_t OfWords(const std::uint64_t (&words)[4]) {
    const Key& key = ProcessKey();
    State state(key.k0, key.k1);
    for (std::uint64_t word : words) state.take<1>(word);
    state.take<1>(std::uint64_t{32} << 56);  // the last block: the length, no bytes left
    return state.finish<3>();
  }
  static std::uint64_t OfOther(std::string_view payload, std::string_view timeStamp);
};

template <int C, int D>
std::uint64_t FrameHash::SipHash(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  State state(k0, k1);
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    state.take<C>(word);
  }
  std::uint64_t last = std::uint64_t{bytes.size() & 0xFF} << 56;
  for (std::size_t k = 0; at + k < bytes.size(); ++k)
    last |= std::uint64_t{static_cast<unsigned char>(bytes[at + k])} << (8 * k);
  state.take<C>(last);
  return state.finish<D>();
}

// Finds the frames of a parse that repeat an earlier frame's payload and time stamp.
//
// Every distinct frame of a parse is remembered, as its keyed 64-bit hash (FrameHash) alone: a
// frame is a repeat when its hash was seen before. Two different frames are taken for one with a
// chance of 2^-64 per pair (2^-63 counting the hash 0, stored as 1), whatever the input, since
// the key never leaves the process. The hashes sit in an open table of 64-byte buckets of eight,
// a bucket chosen by the hash's high bits (hash * buckets / 2^64) and the next buckets searched
// after a full one; a search reads one cache line, rarely two. The table is at most 7/8 full and
// grows by half, so a distinct frame takes 9.1 to 13.7 bytes. Growing reads the old table in
// order and writes the new one nearly in order (a hash's place scales with the table), giving the
// old table's pages back as it goes, so that the two are not both whole in memory.
//
// Against the table it replaced (32-byte keys in an array, an index of 8-byte slots at most half
// full, an unkeyed hash), in one process on a shared machine: 90 to 101 bytes a distinct frame
// before, 12.97 after (1 Mi frames); 218 ns a frame before, 144 after, a miss in the cache taking
// most of both; 20 000 frames built to collide under the old hash, 6930 ns a frame before
// (quadratic), 33 after. bench/decode_bench RepeatFinder holds colliding frames to twice the
// ordinary ones' time (0.87 to 1.04 measured) and the table to 16 bytes a frame.
class RepeatFinder {
 public:
  RepeatFinder() = default;
  RepeatFinder(const RepeatFinder& other);
  RepeatFinder& operator=(const RepeatFinder& other);
  ~RepeatFinder();

  // Forgets every frame; keeps the table.
  void clear();
  // True when this payload and time stamp came before; remembers them otherwise.
  bool repeats(std::string_view payload, std::string_view timeStamp);
  // The hash that repeats() places a frame by: equal payloads and stamps give equal hashes.
  static std::uint64_t HashOf(std::string_view payload, std::string_view timeStamp) {
    return FrameHash::Of(payload, timeStamp);
  }

  // Distinct frames remembered, the table's bytes, and the buckets read since the last clear():
  // what the tests hold the table to.
  std::size_t size() const { return count_; }
  std::size_t tableBytes() const { return buckets_ * kBucketBytes; }
  std::uint64_t bucketsRead() const { return bucketsRead_; }

 private:
  static constexpr std::size_t kBucket = 8;  // hashes in a bucket: one cache line
  static constexpr std::size_t kBucketBytes = kBucket * sizeof(std::uint64_t);
  std::size_t bucketOf(std::uint64_t hash) const {
    return static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * buckets_) >> 64);
  }
  // Places a hash known to be absent; false when it was there.
  bool insert(std::uint64_t* table, std::size_t buckets, std::uint64_t hash);
  void grow();

  std::uint64_t* table_ = nullptr;  // mapped pages: zero, a free place, until written
  std::size_t buckets_ = 0;
  std::size_t count_ = 0;
  std::uint64_t bucketsRead_ = 0;
};

// Finds the repeats of a whole parse at once, for a caller that holds every frame of it (the
// window's parse): the same answers as RepeatFinder asked frame after frame, which stays its
// plain twin (the command line's stream, and the tests' check against this).
//
// RepeatFinder pays a miss in the cache, and in the TLB, for every unseen frame: its index of a
// million slots is far larger than either. Here each frame's hash is taken while the frame is at
// hand (add), then one pass spreads (hash, frame) pairs over partitions by the hash's top bits, in
// frame order, and each partition of a few thousand frames is searched through a small table that
// stays in the cache. Within a partition the frames keep their order, so of equal frames the first
// is the original, as for RepeatFinder.
//
// What it is worth (bench/decode_bench PassScan, AVX-512, CR LF, 64 MiB log, 1.13 million frames,
// medians of 5 runs alternating with RepeatFinder's on a busy machine): the pass scan from 0.18 to
// 0.24 of the line scan's speed, 297 to 239 ms.
class BatchRepeatFinder {
 public:
  // Forgets every frame; keeps the memory.
  void clear() { hashes_.clear(); }
  // Remembers the next frame, numbered from 1.
  void add(std::string_view payload, std::string_view timeStamp) {
    hashes_.push_back(FrameHash::Of(payload, timeStamp));
  }
  // Calls flag(n) for every frame n that repeats an earlier one, in no set order; same(a, b) says
  // whether frames a and b (a < b) hold the same payload and time stamp.
  template <class Same, class Flag>
  void find(Same&& same, Flag&& flag);

 private:
  struct Entry {
    std::uint32_t hash;   // the hash's low half
    std::uint32_t frame;  // 0: a free table slot
  };
  // Spreads the frames over the partitions: entries_[starts_[p], starts_[p + 1]) are
  // partition p's, in frame order.
  void spread();

  std::vector<std::uint64_t> hashes_;  // by frame, from frame 1
  std::vector<std::uint32_t> starts_;
  std::vector<Entry> entries_;
  std::vector<Entry> table_;  // one partition's
};

template <class Same, class Flag>
void BatchRepeatFinder::find(Same&& same, Flag&& flag) {
  spread();
  for (std::size_t p = 0; p + 1 < starts_.size(); ++p) {
    const std::size_t count = starts_[p + 1] - starts_[p];
    if (count < 2) continue;
    // At most half used, so that a search soon meets a free slot.
    table_.assign(std::bit_ceil(2 * count), Entry{});
    const std::size_t mask = table_.size() - 1;
    for (std::size_t k = starts_[p]; k < starts_[p + 1]; ++k) {
      const Entry entry = entries_[k];
      for (std::size_t at = entry.hash & mask;; at = (at + 1) & mask) {
        Entry& slot = table_[at];
        if (slot.frame == 0) {
          slot = entry;
          break;
        }
        if (slot.hash == entry.hash &&
            same(static_cast<int>(slot.frame), static_cast<int>(entry.frame))) {
          flag(static_cast<int>(entry.frame));
          break;
        }
      }
    }
  }
}

}  // namespace brx1
