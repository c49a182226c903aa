// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "decode/telemetry_tables.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace brx1 {
namespace {

// Each FrameSlots copies this into hugePages_ when it is constructed, so UseHugePages affects only
// tables made afterwards.
std::atomic<bool> useHugePages{true};

// Where frame slots live: blocks of `bytes` (a multiple of 2 MiB) mapped from the system, zero
// until written, and aligned to 2 MiB so that each half can be one huge page.
void* MapSlotBlock(std::size_t bytes, bool hugePages) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  // One extra huge page is mapped so that a 2 MiB-aligned run of `bytes` always fits inside the
  // mapping. For example, with a start of 2 MiB + 4 KiB and bytes of 4 MiB, the aligned start is 4
  // MiB and the end is 8 MiB + 4 KiB.
  const std::size_t mapped = bytes + kHugePage;
  void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(memory);
  // Rounds the start up to the next multiple of 2 MiB; a start that is already aligned stays where
  // it is.
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  // Unmaps the slack before and after the aligned run, leaving exactly `bytes` mapped at
  // `aligned`. This is the span the destructor's munmap of kBlockBytes releases.
  if (aligned > start) munmap(memory, aligned - start);
  if (const std::uintptr_t end = start + mapped; end > aligned + bytes)
    munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
  // Huge pages are only asked for here; the zero-filled mapping serves the same either way.
  madvise(reinterpret_cast<void*>(aligned), bytes, hugePages ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

void FrameSlots::UseHugePages(bool use) {
  useHugePages = use;
}

FrameSlots::FrameSlots() : hugePages_(useHugePages) {
  // At most 64 bytes a slot gives a 4 MiB block at least 65536 slots, so the 300 initial slots map
  // one block.
  for (int k = 0; k < kInitialFrameSlots; ++k) grow();
}

FrameSlots::FrameSlots(const FrameSlots& other)
    : hugePages_(other.hugePages_),
      sidePayloads_(other.sidePayloads_),
      sideStamps_(other.sideStamps_),
      decoderTimes_(other.decoderTimes_) {
  // The copy grows slot by slot, so it maps blocks of its own instead of sharing the other
  // table's.
  for (std::size_t k = 0; k < other.size_; ++k) {
    grow();
    record(static_cast<int>(k + 1)) = other.record(static_cast<int>(k + 1));
  }
}

// The moved-from table is left with no blocks and a size of 0, so its destructor unmaps nothing.
FrameSlots::FrameSlots(FrameSlots&& other) noexcept
    : blocks_(std::exchange(other.blocks_, {})),
      size_(std::exchange(other.size_, 0)),
      hugePages_(other.hugePages_),
      sidePayloads_(std::move(other.sidePayloads_)),
      sideStamps_(std::move(other.sideStamps_)),
      decoderTimes_(std::move(other.decoderTimes_)) {}

// The argument is taken by value, so the old blocks are swapped into `other` and unmapped by its
// destructor.
FrameSlots& FrameSlots::operator=(FrameSlots other) noexcept {
  std::swap(blocks_, other.blocks_);
  std::swap(size_, other.size_);
  std::swap(hugePages_, other.hugePages_);
  std::swap(sidePayloads_, other.sidePayloads_);
  std::swap(sideStamps_, other.sideStamps_);
  std::swap(decoderTimes_, other.decoderTimes_);
  return *this;
}

FrameSlots::~FrameSlots() {
  for (FrameRecord* block : blocks_) munmap(block, kBlockBytes);
}

void FrameSlots::grow() {
  if (size_ == blocks_.size() * kSlotsPerBlock) {
    // Reserving before mapping means the push_back cannot throw after the block is mapped, so a
    // mapped block is never lost.
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back(static_cast<FrameRecord*>(MapSlotBlock(kBlockBytes, hugePages_)));
  }
  ++size_;
  new (&record(static_cast<int>(size_))) FrameRecord{};
}

FrameView FrameSlots::operator[](int n) const {
  const FrameRecord& record = this->record(n);
  const std::string_view payload =
      (record.flags & FrameRecord::kPayloadInSideStore)
          ? std::string_view(sidePayloads_.at(n))
          : std::string_view(record.payload.data(),
                             (record.flags & FrameRecord::kStored) ? kPayloadLength : 0);
  const std::string_view stamp = (record.flags & FrameRecord::kStampInSideStore)
                                     ? std::string_view(sideStamps_.at(n))
                                     : std::string_view(record.stamp.data(), record.stampLength);
  FrameView view(record, payload, stamp);
  if (record.scanFlags & kDecoderTime) view.decoderTime_ = decoderTimes_.at(n);
  return view;
}

void FrameSlots::store(int n, const ScannedFrame& frame) {
  const std::string_view payload = frame.payload;
  const std::string_view timeStamp = frame.timeStamp;
  // n may be at most size() + 1; only that index grows the table.
  if (n == size() + 1) grow();
  FrameRecord& record = this->record(n);
  // Records which side-store entries the slot held before, so the end of this method can drop any
  // the new frame no longer uses.
  const std::uint8_t before = record.flags;
  std::uint8_t flags = FrameRecord::kStored;
  if (DecodeFields(payload, record.raw)) flags |= FrameRecord::kValid;
  // Copies of a known length: the usual texts (24 and 5 bytes) take no call to memcpy.
  if (payload.size() == kPayloadLength) {
    std::memcpy(record.payload.data(), payload.data(), kPayloadLength);
  } else {
    sidePayloads_[n].assign(payload);
    flags |= FrameRecord::kPayloadInSideStore;
  }
  if (timeStamp.size() == kStampLength) {
    std::memcpy(record.stamp.data(), timeStamp.data(), kStampLength);
  } else if (timeStamp.size() < kStampLength) {
    // A shorter stamp is copied inline and stampLength bounds it, so the stale bytes past it are
    // never read.
    std::copy(timeStamp.begin(), timeStamp.end(), record.stamp.begin());
  } else {
    sideStamps_[n].assign(timeStamp);
    flags |= FrameRecord::kStampInSideStore;
  }
  record.stampLength = static_cast<std::uint8_t>(timeStamp.size());
  record.flags = flags;
  // The decoder-time map is touched only if the old or new frame has kDecoderTime: it is set when
  // the new frame has it and erased when only the old one did.
  if ((record.scanFlags | frame.flags) & kDecoderTime) {
    if (frame.flags & kDecoderTime)
      decoderTimes_[n] = frame.decoderTime;
    else
      decoderTimes_.erase(n);
  }
  record.scanFlags = frame.flags;
  // A text that fits again leaves the side store.
  const std::uint8_t leftSideStore = before & ~flags;
  if (leftSideStore & FrameRecord::kPayloadInSideStore) sidePayloads_.erase(n);
  if (leftSideStore & FrameRecord::kStampInSideStore) sideStamps_.erase(n);
}

void InitChannels(TelemetryTables& tables) {
  // Each name and unit is copied into a std::string owned by the channel table.
  for (int c = 0; c < kChannelsInUse; ++c) {
    const ChannelEntry& channel = kChannels[static_cast<std::size_t>(c)];
    tables.ChannelTable[c] = {std::string(channel.name), std::string(channel.unit)};
  }
}

}  // namespace brx1
