// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The channel and frame tables: everything the program knows about the beacon's telemetry.
//
// One `TelemetryTables` object lives for the whole run and is shared by the windows and the
// command line. Only the parse writes the frame table; only start-up writes the channel table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "decode/channel_table.h"
#include "decode/pass_scan.h"
#include "decode/payload_decoder.h"

namespace brx1 {

// Slots a fresh frame table holds; the table grows past this when an input has more frames.
inline constexpr int kInitialFrameSlots = 300;

// Characters of a time stamp: the five before "UTC".
inline constexpr int kStampLength = 5;

// One frame slot, stored compactly: the payload and time stamp inline, the raw field numbers and
// the flags. A payload or time stamp that does not fit (characters of more than one byte, a lone
// byte stored as U+FFFD) lives in the table's side store instead.
struct FrameRecord {
  enum Flag : std::uint8_t {
    kValid = 1,  // all 24 payload characters are hexadecimal digits
    kPayloadInSideStore = 2,
    kStampInSideStore = 4,
    kStored = 8,  // the slot holds a frame (a fresh slot has empty texts)
  };
  std::array<char, kPayloadLength> payload{};
  std::array<char, kStampLength> stamp{};
  std::uint8_t stampLength = 0;
  std::uint8_t flags = 0;
  std::uint8_t scanFlags = 0;  // FrameFlag: what the pass scan says of the frame
  RawFields raw;
};
static_assert(sizeof(FrameRecord) <= 64, "a frame slot takes at most 64 bytes");

// One slot as its readers see it.
class FrameView {
 public:
  FrameView(const FrameRecord& record, std::string_view payload, std::string_view timeStamp)
      : record_(&record), payload_(payload), timeStamp_(timeStamp) {}

  // The 24 characters accepted as the payload, upper case, blanks removed; empty in a slot that
  // was never written.
  std::string_view Payload() const { return payload_; }
  // The five characters before "UTC" on this or an earlier line; may be empty.
  std::string_view TimeStamp() const { return timeStamp_; }
  // Channel c's value (0 to 17); the unused channels 12 to 17 read 0.
  double Value(int channel) const { return ChannelValue(record_->raw, channel); }
  const RawFields& Raw() const { return record_->raw; }
  bool Valid() const { return (record_->flags & FrameRecord::kValid) != 0; }
  // FrameFlag bits: marker damaged, decoder time, repeat (the pass scan's; 0 in the line scan).
  std::uint8_t Flags() const { return record_->scanFlags; }
  // With kDecoderTime: the decoder prefix's date and time, UTC seconds since 1970.
  std::int64_t DecoderTime() const { return decoderTime_; }

 private:
  friend class FrameSlots;
  const FrameRecord* record_;
  std::string_view payload_;
  std::string_view timeStamp_;
  std::int64_t decoderTime_ = 0;
};

// Frame slots indexed from 1, as the frame selector counts. The table is never cleared: a parse
// overwrites slots from 1 upward, and a slot above the new frame count keeps what an earlier
// parse stored. It starts with 300 empty slots and grows when a parse needs more; growing moves
// no slot.
//
// The slots live in blocks of 4 MiB mapped from the system (SlotBlocks), which asks for huge
// pages: a fresh table's first parse then pays one fault for 2 MiB instead of one for every
// 4 KiB page, at about 12 us each on these machines the larger part of its time. What it is worth
// (bench/decode_bench DecodeInputTextFreshTable, 64 MiB log, AVX-512, CR LF, the two alternating
// in one run on a shared machine): a fresh table's parse at 0.356 of memchr's speed, against
// 0.097 for the plain twin, which maps the same blocks in 4 KiB pages (UseHugePages(false)).
class FrameSlots {
 public:
  FrameSlots();
  FrameSlots(const FrameSlots& other);
  FrameSlots(FrameSlots&& other) noexcept;
  FrameSlots& operator=(FrameSlots other) noexcept;
  ~FrameSlots();

  // Number of slots the table holds (1 to size() are valid indexes).
  int size() const { return static_cast<int>(size_); }
  bool contains(int n) const { return n >= 1 && n <= size(); }

  // Slot n, which must exist.
  FrameView operator[](int n) const;

  // Writes slot n (at most one past the last slot, which grows the table by one): the payload and
  // time stamp as given, the payload decoded, and the frame's flags.
  void store(int n, const ScannedFrame& frame);
  // Adds FrameFlag bits to slot n's flags.
  void addFlags(int n, std::uint8_t flags) { record(n).scanFlags |= flags; }

  // Whether tables made from now on ask for huge pages (the default); false gives the plain twin.
  static void UseHugePages(bool use);

 private:
  static constexpr std::size_t kBlockBytes = std::size_t{4} << 20;
  static constexpr std::size_t kSlotsPerBlock = kBlockBytes / sizeof(FrameRecord);

  FrameRecord& record(int n) const {
    const auto k = static_cast<std::size_t>(n - 1);
    return blocks_[k / kSlotsPerBlock][k % kSlotsPerBlock];
  }
  void grow();  // one slot more

  std::vector<FrameRecord*> blocks_;
  std::size_t size_ = 0;
  bool hugePages_;
  // Texts that do not fit their slot, by slot number. Bounded by the slots, since a slot keeps at
  // most one of each.
  std::unordered_map<int, std::string> sidePayloads_;
  std::unordered_map<int, std::string> sideStamps_;
  std::unordered_map<int, std::int64_t> decoderTimes_;  // of the slots flagged kDecoderTime
};

struct TelemetryTables {
  ChannelTableSlots ChannelTable;
  FrameSlots FrameTable;
  int FrameCount = 0;  // frames of the last parse; slots 1..FrameCount are current
  // The pass scan's memory of a parse's frames, kept for the next parse to reuse.
  BatchRepeatFinder Repeats;
};

// Fills channels 0 to 11 of the channel table with their names and units.
void InitChannels(TelemetryTables& tables);

}  // namespace brx1
