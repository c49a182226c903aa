#include "decode/telemetry_tables.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

namespace brx1 {
namespace {

// The twelve channels of the beacon in payload order. Names 0 to 9 are padded to 17 characters
// so that the selectors line up; the captions keep those blanks.
struct ChannelText {
  const char* name;
  const char* unit;
};

constexpr std::array<ChannelText, kChannelsInUse> kBeaconChannels = {{
    {"Satellite Mode   ", ""},
    {"Cause SAFE Mode  ", ""},
    {"Battery Voltage  ", "V"},
    {"Battery Current  ", "mA"},
    {"Battery Temp     ", "C"},
    {"RSSI             ", ""},
    {"tx times         ", ""},
    {"reboots          ", ""},
    {"rx commands      ", ""},
    {"overcurr outbreak", ""},
    {"OBC timer", ""},
    {"MOBC Curr", "mA"},
}};

}  // namespace

FrameSlots::FrameSlots() {
  grow(kInitialFrameSlots);
}

FrameSlots::~FrameSlots() {
  release();
}

FrameSlots::FrameSlots(FrameSlots&& other) noexcept
    : blocks_(std::exchange(other.blocks_, {})), size_(std::exchange(other.size_, 0)) {}

FrameSlots& FrameSlots::operator=(FrameSlots&& other) noexcept {
  if (this != &other) {
    release();
    blocks_ = std::exchange(other.blocks_, {});
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void FrameSlots::grow(int n) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  std::size_t capacity = BlockSlots(blocks_.size()) - BlockSlots(0);
  while (capacity < static_cast<std::size_t>(n)) {
    const std::size_t slots = BlockSlots(blocks_.size());
    const std::size_t bytes = slots * sizeof(FrameRecord);
    // Blocks of 2 MiB and more start on a huge page boundary, so the hint below can take.
    const std::size_t alignment = bytes >= kHugePage ? kHugePage : alignof(std::max_align_t);
    void* memory = std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
    if (memory == nullptr) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    if (bytes >= kHugePage) ::madvise(memory, bytes, MADV_HUGEPAGE);  // a hint only
#endif
    auto* records = static_cast<FrameRecord*>(memory);
    std::uninitialized_value_construct_n(records, slots);
    blocks_.push_back(records);
    capacity += slots;
  }
  size_ = std::max(size_, n);
}

void FrameSlots::release() {
  for (std::size_t block = 0; block < blocks_.size(); ++block) {
    std::destroy_n(blocks_[block], BlockSlots(block));
    std::free(blocks_[block]);
  }
  blocks_.clear();
  size_ = 0;
}

void InitChannels(TelemetryTables& tables) {
  for (int c = 0; c < kChannelsInUse; ++c)
    tables.ChannelTable[c] = {kBeaconChannels[c].name, kBeaconChannels[c].unit};
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string ChannelCaption(const ChannelInfo& channel) {
  std::string caption(WithoutTrailingBlanks(channel.Name));
  if (!channel.Unit.empty()) caption += " [" + channel.Unit + "]";
  return caption;
}

}  // namespace brx1
