// The channel and frame tables: everything the program knows about the beacon's telemetry.
//
// One `TelemetryTables` object lives for the whole run and is shared by the windows and the
// command line. Only the parse writes the frame table; only start-up writes the channel table.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brx1 {

// Slots in the channel table and in a frame's values; the beacon carries twelve channels and the
// slots 12 to 17 stay empty (empty texts, values 0).
inline constexpr int kChannelSlots = 18;
inline constexpr int kChannelsInUse = 12;

// Slots a fresh frame table holds; the table grows past this when an input has more frames.
inline constexpr int kInitialFrameSlots = 300;

struct ChannelInfo {
  std::string Name;  // caption beside the channel's selector, blanks included
  std::string Unit;  // empty when the channel has no unit
};

using ChannelTableSlots = std::array<ChannelInfo, kChannelSlots>;

struct FrameRecord {
  std::string Payload;  // the 24 payload characters, upper case, blanks removed
  std::string
      TimeStamp;  // the five characters before "UTC" on this or an earlier line; may be empty
  std::array<double, kChannelSlots> Values{};  // Values[c] is channel c; 12 to 17 stay 0
};

// Frame slots indexed from 1, as the frame selector counts. The table is never cleared: a parse
// overwrites slots from 1 upward, and a slot above the new frame count keeps what an earlier
// parse stored. It starts with 300 empty slots and grows when a parse needs more.
//
// Slots live in blocks that never move, each twice the size of the one before (512 slots, then
// 1024, ...): growing adds a block and copies nothing, a small table stays small, and the large
// blocks of a large paste are backed by huge pages where the kernel offers them.
class FrameSlots {
 public:
  FrameSlots();
  ~FrameSlots();
  FrameSlots(FrameSlots&& other) noexcept;
  FrameSlots& operator=(FrameSlots&& other) noexcept;
  FrameSlots(const FrameSlots&) = delete;
  FrameSlots& operator=(const FrameSlots&) = delete;

  // Number of slots the table holds (1 to size() are valid indexes).
  int size() const { return size_; }
  bool contains(int n) const { return n >= 1 && n <= size_; }

  const FrameRecord& operator[](int n) const { return slot(n); }
  FrameRecord& operator[](int n) { return slot(n); }

  // The slot n, growing the table when n lies past its end. n must be at least 1.
  FrameRecord& slotForWrite(int n) {
    if (n > size_) grow(n);
    return slot(n);
  }

 private:
  static constexpr int kFirstBlockBits = 9;  // the first block holds 512 slots
  static std::size_t BlockSlots(std::size_t block) {
    return std::size_t{1} << (kFirstBlockBits + block);
  }

  // Slot n lies in the block given by the top bit of n - 1 + 512.
  FrameRecord& slot(int n) const {
    const std::size_t shifted = static_cast<std::size_t>(n - 1) + BlockSlots(0);
    const int top = std::bit_width(shifted) - 1;
    return blocks_[static_cast<std::size_t>(top - kFirstBlockBits)]
                  [shifted - (std::size_t{1} << top)];
  }
  void grow(int n);
  void release();

  std::vector<FrameRecord*> blocks_;  // block k holds BlockSlots(k) constructed records
  int size_ = 0;
};

struct TelemetryTables {
  ChannelTableSlots ChannelTable;
  FrameSlots FrameTable;
  int FrameCount = 0;  // lines accepted by the last parse; slots 1..FrameCount are current
};

// Fills channels 0 to 11 of the channel table with their names and units.
void InitChannels(TelemetryTables& tables);

// Text without its trailing blanks: names and status words are padded for the window's columns.
std::string_view WithoutTrailingBlanks(std::string_view text);

// A channel's name without its trailing blanks, followed by " [unit]" when it has a unit:
// "Battery Temp [C]", "Satellite Mode". Used for the chart caption and the CSV header.
std::string ChannelCaption(const ChannelInfo& channel);

}  // namespace brx1
