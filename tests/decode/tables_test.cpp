// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include <gtest/gtest.h>

#include <cstdio>

#include "decode/beacon_scanner.h"
#include "decode/telemetry_tables.h"

namespace brx1 {
namespace {

// InitChannels fills slots 0 to 11; the names of the first ten are padded with blanks to 17
// characters, and every slot from 12 up to kChannelSlots keeps an empty name and unit.
TEST(ChannelTable, HoldsTheTwelveChannelsWithTheirPaddedNames) {
  TelemetryTables tables;
  InitChannels(tables);
  EXPECT_EQ(tables.ChannelTable[0].Name, "Satellite Mode   ");
  EXPECT_EQ(tables.ChannelTable[4].Unit, "C");
  EXPECT_EQ(tables.ChannelTable[9].Name, "overcurr outbreak");
  EXPECT_EQ(tables.ChannelTable[10].Name, "OBC timer");
  EXPECT_EQ(tables.ChannelTable[11].Unit, "mA");
  // Only slots 0 to 9 are held to 17 characters: "OBC timer" in slot 10 is shorter and unpadded.
  for (int c = 0; c < 10; ++c) EXPECT_EQ(tables.ChannelTable[c].Name.size(), 17u) << c;
  for (int c = 12; c < kChannelSlots; ++c) {
    EXPECT_TRUE(tables.ChannelTable[c].Name.empty()) << c;
    EXPECT_TRUE(tables.ChannelTable[c].Unit.empty()) << c;
  }
}

// A caption is the name without its trailing blanks, then the unit in brackets; a channel with no
// unit (slot 0) gets no brackets, and an empty slot gives an empty caption.
TEST(ChannelTable, CaptionDropsTrailingBlanksAndAddsTheUnit) {
  TelemetryTables tables;
  InitChannels(tables);
  EXPECT_EQ(ChannelCaption(tables.ChannelTable[2]), "Battery Voltage [V]");
  EXPECT_EQ(ChannelCaption(tables.ChannelTable[4]), "Battery Temp [C]");
  EXPECT_EQ(ChannelCaption(tables.ChannelTable[11]), "MOBC Curr [mA]");
  EXPECT_EQ(ChannelCaption(tables.ChannelTable[0]), "Satellite Mode");
  EXPECT_EQ(ChannelCaption(tables.ChannelTable[15]), "");
}

// Frames are numbered from 1, so slot 1 is the first a parse writes; a fresh table has 300 slots,
// all empty, with every value 0.
TEST(FrameTable, StartsWith300EmptySlots) {
  TelemetryTables tables;
  EXPECT_EQ(tables.FrameCount, 0);
  EXPECT_EQ(tables.FrameTable.size(), 300);
  EXPECT_TRUE(tables.FrameTable[1].Payload().empty());
  EXPECT_TRUE(tables.FrameTable[1].TimeStamp().empty());
  for (int c = 0; c < kChannelSlots; ++c) EXPECT_EQ(tables.FrameTable[1].Value(c), 0.0) << c;
}

std::string BeaconLines(int count, const char* payload) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "BRX1 " + std::string(payload) + "\r\n";
  return text;
}

// A second parse writes only its own frames and resets FrameCount: slots 3 to 5 still hold the
// first parse's payloads, so readers must stop at FrameCount, not at the first empty slot.
TEST(FrameTable, IsNeverClearedByALaterShorterParse) {
  TelemetryTables tables;
  DecodeInputText(BeaconLines(5, "43CC40805A12300186A07F00"), tables);
  DecodeInputText(BeaconLines(2, "FFCC40805A12300186A07F00"), tables);
  EXPECT_EQ(tables.FrameCount, 2);
  EXPECT_EQ(tables.FrameTable[2].Payload(), "FFCC40805A12300186A07F00");
  for (int n = 3; n <= 5; ++n)
    EXPECT_EQ(tables.FrameTable[n].Payload(), "43CC40805A12300186A07F00");
  EXPECT_TRUE(tables.FrameTable[6].Payload().empty());
}

// Texts that do not fit a slot (characters of more than one byte) live beside it; a slot that is
// written again with plain text reads that text, and its neighbours keep theirs.
TEST(FrameTable, SlotsKeepTextsThatDoNotFitInline) {
  TelemetryTables tables;
  const std::string wide = "43CC40805A12300186A07F0\xC3\xA9";
  tables.FrameTable.store(1, {wide, "1\xC3\xA9:34"});
  tables.FrameTable.store(2, {"43CC40805A12300186A07F00", "12:34"});
  EXPECT_EQ(tables.FrameTable[1].Payload(), wide);
  EXPECT_EQ(tables.FrameTable[1].TimeStamp(), "1\xC3\xA9:34");
  // A slot holding wide text is not Valid(), yet Value(11) still reads 0x7F from its payload.
  EXPECT_FALSE(tables.FrameTable[1].Valid());
  EXPECT_EQ(tables.FrameTable[1].Value(11), 0x7F);
  EXPECT_TRUE(tables.FrameTable[2].Valid());
  // Rewriting slot 1 with plain text must replace what it held outside the slot, both payload and
  // stamp, and leave slot 2's stamp alone.
  tables.FrameTable.store(1, {"FFCC40805A12300186A07F00", ""});
  EXPECT_EQ(tables.FrameTable[1].Payload(), "FFCC40805A12300186A07F00");
  EXPECT_EQ(tables.FrameTable[1].TimeStamp(), "");
  EXPECT_EQ(tables.FrameTable[2].TimeStamp(), "12:34");
  // The record stays within 64 bytes because texts that do not fit are kept beside it.
  static_assert(sizeof(FrameRecord) <= 64);
}

TEST(FrameTable, GrowsPastThreeHundredFramesKeepingEverySlotApart) {
  // Each frame carries its number in the timer field, so a slot mixed up anywhere (at the edges
  // of the table's storage blocks above all) shows.
  std::string text;
  constexpr int kFrames = 5000;
  for (int n = 1; n <= kFrames; ++n) {
    char line[64];
    // "%06X" writes n as six hex digits where the reference payload has 0186A0, which Value(10)
    // reads back: n = 4097 gives "001001".
    std::snprintf(line, sizeof line, "BRX1 43CC40805A1230%06X7F00\n", n);
    text += line;
  }
  TelemetryTables tables;
  DecodeInputText(text, tables);
  ASSERT_EQ(tables.FrameCount, kFrames);
  EXPECT_GE(tables.FrameTable.size(), kFrames);
  for (int n = 1; n <= kFrames; ++n) ASSERT_EQ(tables.FrameTable[n].Value(10), n) << n;
  // The moved tables must still read each slot, here one far past the first 300.
  TelemetryTables moved = std::move(tables);
  EXPECT_EQ(moved.FrameTable[4097].Value(10), 4097);
}

}  // namespace
}  // namespace brx1
