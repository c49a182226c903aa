// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The frame table's cells: the panel's value texts, the frame's time and its flags in words.
#include "present/frame_table_texts.h"

#include <gtest/gtest.h>

#include "decode/beacon_scanner.h"

namespace brx1 {
namespace {

TEST(FrameTableTexts, ARowHoldsNumberTimeFlagsAndThePanelsTexts) {
  TelemetryTables tables;
  InitChannels(tables);
  DecodeInputText("12:34 UTC BRX1 43CC40805A12300186A07F00\n", tables);
  const FrameView frame = tables.FrameTable[1];
  std::vector<std::string> row;
  for (int column = 0; column < kFrameTableColumns; ++column)
    row.push_back(FrameTableCell(frame, 7, column, std::nullopt, ","));
  const std::vector<std::string> expected = {
      "7", "12:34", "",  "safe hold nominal",    "low temp", "8,00", "1007,87", "24,88", "90", "1",
      "2", "3",     "0", "100000 (0d 13:53:20)", "127,00"};
  EXPECT_EQ(row, expected);

  const UtcTime noon = UtcDate(std::chrono::year(2026) / 12 / 13) + std::chrono::hours(12) +
                       std::chrono::minutes(34);
  EXPECT_EQ(FrameTableCell(frame, 7, kTimeColumn, noon, "."), "2026-12-13 12:34 UTC");
  EXPECT_EQ(FrameTableHeading(tables.ChannelTable, kFirstChannelColumn + 4), "Battery Temp [C]");
  EXPECT_EQ(FrameTableHeading(tables.ChannelTable, kFirstChannelColumn + 0), "Satellite Mode");
  EXPECT_EQ(FrameTableHeading(tables.ChannelTable, kFrameTableColumns), "");
}

TEST(FrameTableTexts, FlagsInWords) {
  struct Case {
    std::uint8_t flags;
    bool valid;
    const char* text;
  };
  const Case cases[] = {
      {0, true, ""},
      {kRepeat | kMarkerDamaged, true, "repeat, marker damaged"},
      {kDecoderTime, false, "decoder time, not hex"},
      {kAudio, true, "audio"},
  };
  for (const Case& c : cases) EXPECT_EQ(FrameFlagsText(c.flags, c.valid), c.text) << c.text;
}

// The frame counter's tool tip: the time and the flags a line each, either alone, or nothing. The
// pass scan marks the second of two equal beacons as a repeat.
TEST(FrameTableTexts, TipJoinsTimeAndFlags) {
  TelemetryTables tables;
  InitChannels(tables);
  DecodeInputText(
      "12:34 UTC BRX1 43CC40805A12300186A07F00\n12:34 UTC BRX1 43CC40805A12300186A07F00\n", tables,
      ScanMode::Pass);
  ASSERT_EQ(tables.FrameCount, 2);
  const UtcTime noon = UtcDate(std::chrono::year(2026) / 12 / 13) + std::chrono::hours(12) +
                       std::chrono::minutes(34);
  EXPECT_EQ(FrameTipText(tables.FrameTable[1], noon), "2026-12-13 12:34 UTC");
  EXPECT_EQ(FrameTipText(tables.FrameTable[1], std::nullopt), "");
  EXPECT_EQ(FrameTipText(tables.FrameTable[2], noon), "2026-12-13 12:34 UTC\nrepeat");
  EXPECT_EQ(FrameTipText(tables.FrameTable[2], std::nullopt), "repeat");
}

}  // namespace
}  // namespace brx1
