#include <gtest/gtest.h>

#include <cstdio>

#include "decode/beacon_scanner.h"
#include "decode/telemetry_tables.h"

namespace brx1 {
namespace {

TEST(ChannelTable, HoldsTheTwelveChannelsWithTheirPaddedNames) {
  TelemetryTables tables;
  InitChannels(tables);
  EXPECT_EQ(tables.ChannelTable[0].Name, "Satellite Mode   ");
  EXPECT_EQ(tables.ChannelTable[4].Unit, "C");
  EXPECT_EQ(tables.ChannelTable[9].Name, "overcurr outbreak");
  EXPECT_EQ(tables.ChannelTable[10].Name, "OBC timer");
  EXPECT_EQ(tables.ChannelTable[11].Unit, "mA");
  for (int c = 0; c < 10; ++c) EXPECT_EQ(tables.ChannelTable[c].Name.size(), 17u) << c;
  for (int c = 12; c < kChannelSlots; ++c) {
    EXPECT_TRUE(tables.ChannelTable[c].Name.empty()) << c;
    EXPECT_TRUE(tables.ChannelTable[c].Unit.empty()) << c;
  }
}

TEST(ChannelTable, CaptionDropsTrailingBlanksAndAddsTheUnit) {
  TelemetryTables tables;
  InitChannels(tables);
  EXPECT_EQ(ChannelCaption(tables.ChannelTable[2]), "Battery Voltage [V]");
  EXPECT_EQ(ChannelCaption(tables.ChannelTable[4]), "Battery Temp [C]");
  EXPECT_EQ(ChannelCaption(tables.ChannelTable[11]), "MOBC Curr [mA]");
  EXPECT_EQ(ChannelCaption(tables.ChannelTable[0]), "Satellite Mode");
  EXPECT_EQ(ChannelCaption(tables.ChannelTable[15]), "");
}

TEST(FrameTable, StartsWith300EmptySlots) {
  TelemetryTables tables;
  EXPECT_EQ(tables.FrameCount, 0);
  EXPECT_EQ(tables.FrameTable.size(), 300);
  EXPECT_TRUE(tables.FrameTable[1].Payload.empty());
  EXPECT_TRUE(tables.FrameTable[1].TimeStamp.empty());
  for (double v : tables.FrameTable[1].Values) EXPECT_EQ(v, 0.0);
}

std::string BeaconLines(int count, const char* payload) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "BRX1 " + std::string(payload) + "\r\n";
  return text;
}

TEST(FrameTable, IsNeverClearedByALaterShorterParse) {
  TelemetryTables tables;
  DecodeInputText(BeaconLines(5, "43CC40805A12300186A07F00"), tables);
  DecodeInputText(BeaconLines(2, "FFCC40805A12300186A07F00"), tables);
  EXPECT_EQ(tables.FrameCount, 2);
  EXPECT_EQ(tables.FrameTable[2].Payload, "FFCC40805A12300186A07F00");
  for (int n = 3; n <= 5; ++n) EXPECT_EQ(tables.FrameTable[n].Payload, "43CC40805A12300186A07F00");
  EXPECT_TRUE(tables.FrameTable[6].Payload.empty());
}

TEST(FrameTable, GrowsPastThreeHundredFramesKeepingEverySlotApart) {
  // Each frame carries its number in the timer field, so a slot mixed up anywhere (at the edges
  // of the table's storage blocks above all) shows.
  std::string text;
  constexpr int kFrames = 5000;
  for (int n = 1; n <= kFrames; ++n) {
    char line[64];
    std::snprintf(line, sizeof line, "BRX1 43CC40805A1230%06X7F00\n", n);
    text += line;
  }
  TelemetryTables tables;
  DecodeInputText(text, tables);
  ASSERT_EQ(tables.FrameCount, kFrames);
  EXPECT_GE(tables.FrameTable.size(), kFrames);
  for (int n = 1; n <= kFrames; ++n) ASSERT_EQ(tables.FrameTable[n].Values[10], n) << n;
  TelemetryTables moved = std::move(tables);
  EXPECT_EQ(moved.FrameTable[4097].Values[10], 4097);
}

}  // namespace
}  // namespace brx1
