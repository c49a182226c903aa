#include "decode/telemetry_tables.h"

#include <cstring>

namespace brx1 {
namespace {

// Keeps `text` in the slot's inline array when `fits`, otherwise in the side store under the
// slot's number. Returns whether it went to the side store.
template <std::size_t N>
bool Keep(std::string_view text, bool fits, std::array<char, N>& inline_, int n, bool wasInSide,
          std::unordered_map<int, std::string>& side) {
  if (fits) {
    std::memcpy(inline_.data(), text.data(), text.size());
    if (wasInSide) side.erase(n);
    return false;
  }
  side[n].assign(text);
  return true;
}

}  // namespace

FrameView FrameSlots::operator[](int n) const {
  const FrameRecord& record = slots_[static_cast<std::size_t>(n - 1)];
  const std::string_view payload =
      (record.flags & FrameRecord::kPayloadInSideStore)
          ? std::string_view(sidePayloads_.at(n))
          : std::string_view(record.payload.data(),
                             (record.flags & FrameRecord::kStored) ? kPayloadLength : 0);
  const std::string_view stamp = (record.flags & FrameRecord::kStampInSideStore)
                                     ? std::string_view(sideStamps_.at(n))
                                     : std::string_view(record.stamp.data(), record.stampLength);
  return FrameView(record, payload, stamp);
}

void FrameSlots::store(int n, std::string_view payload, std::string_view timeStamp) {
  if (n == size() + 1) slots_.emplace_back();
  FrameRecord& record = slots_[static_cast<std::size_t>(n - 1)];
  const std::uint8_t before = record.flags;
  const DecodedPayload decoded = DecodePayload(payload);
  record.raw = decoded.raw;
  record.flags = FrameRecord::kStored | (decoded.valid ? FrameRecord::kValid : 0);
  if (Keep(payload, payload.size() == kPayloadLength, record.payload, n,
           before & FrameRecord::kPayloadInSideStore, sidePayloads_))
    record.flags |= FrameRecord::kPayloadInSideStore;
  record.stampLength = static_cast<std::uint8_t>(timeStamp.size());
  if (Keep(timeStamp, timeStamp.size() <= kStampLength, record.stamp, n,
           before & FrameRecord::kStampInSideStore, sideStamps_))
    record.flags |= FrameRecord::kStampInSideStore;
}

void InitChannels(TelemetryTables& tables) {
  for (int c = 0; c < kChannelsInUse; ++c) {
    const ChannelSpec& channel = kChannels[static_cast<std::size_t>(c)];
    tables.ChannelTable[c] = {std::string(channel.name), std::string(channel.unit)};
  }
}

}  // namespace brx1
