// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "decode/telemetry_tables.h"

#include <algorithm>
#include <cstring>

namespace brx1 {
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
  FrameView view(record, payload, stamp);
  if (record.scanFlags & kDecoderTime) view.decoderTime_ = decoderTimes_.at(n);
  return view;
}

void FrameSlots::store(int n, const ScannedFrame& frame) {
  const std::string_view payload = frame.payload;
  const std::string_view timeStamp = frame.timeStamp;
  if (n == size() + 1) slots_.emplace_back();
  FrameRecord& record = slots_[static_cast<std::size_t>(n - 1)];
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
    std::copy(timeStamp.begin(), timeStamp.end(), record.stamp.begin());
  } else {
    sideStamps_[n].assign(timeStamp);
    flags |= FrameRecord::kStampInSideStore;
  }
  record.stampLength = static_cast<std::uint8_t>(timeStamp.size());
  record.flags = flags;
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
  for (int c = 0; c < kChannelsInUse; ++c) {
    const ChannelEntry& channel = kChannels[static_cast<std::size_t>(c)];
    tables.ChannelTable[c] = {std::string(channel.name), std::string(channel.unit)};
  }
}

}  // namespace brx1
