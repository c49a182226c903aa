#include "decode/telemetry_tables.h"

#include <algorithm>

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

FrameRecord& FrameSlots::slotForWrite(int n) {
  if (n > size()) slots_.resize(std::max(static_cast<std::size_t>(n), slots_.size() * 2));
  return (*this)[n];
}

void InitChannels(TelemetryTables& tables) {
  for (int c = 0; c < kChannelsInUse; ++c)
    tables.ChannelTable[c] = {kBeaconChannels[c].name, kBeaconChannels[c].unit};
}

std::string ChannelCaption(const ChannelInfo& channel) {
  std::string caption = channel.Name.substr(0, channel.Name.find_last_not_of(' ') + 1);
  if (!channel.Unit.empty()) caption += " [" + channel.Unit + "]";
  return caption;
}

}  // namespace brx1
