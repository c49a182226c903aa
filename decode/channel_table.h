// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// What the program knows about each telemetry channel of the beacon, in one table: its name and
// unit, the payload field that carries it and how the field's raw number is scaled, the kind of
// text a person reads for it, and whether the window shows its unit beside the value.
//
// The decoder, the value texts, the record formats and the window's rows all read this table;
// nothing else in the program knows a channel by its number.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace brx1 {

// Slots in the channel table and in a frame's values; the beacon carries twelve channels and the
// slots 12 to 17 stay empty (empty texts, values 0).
inline constexpr int kChannelSlots = 18;
inline constexpr int kChannelsInUse = 12;

// Characters after the marker "BRX1".
inline constexpr int kPayloadLength = 24;

// How a channel's raw field becomes its value.
enum class Scaling {
  ModeBits,          // bits 0-4 of the first byte
  SafeCauseBits,     // bits 5-7 of the first byte, 0 to 7
  BatteryVolts,      // (10 / 255) x raw
  BatteryMilliamps,  // 15.748 x raw
  Thermistor,        // divider reading to degrees Celsius
  Raw,               // counts, kept as they are
};
inline constexpr int kScalings = 6;

// The kind of text a person reads for a channel's value.
enum class TextKind {
  StatusWord,   // a word from the channel's word list ("safe hold nominal")
  Count,        // a whole number ("90")
  Timer,        // ticks of the on-board timer with their duration ("100000 (0d 13:53:20)")
  TwoDecimals,  // a measured quantity with two decimals ("8.00")
};

// The on-board timer counts half-seconds: two ticks a second (100000 ticks are 0d 13:53:20).
inline constexpr int kTimerTicksPerSecond = 2;

struct StatusWord {
  int value;
  std::string_view text;  // some keep trailing blanks, as the beacon's documentation prints them
};

// Words of the satellite mode (channel 0); the modes 0, 1 and 22 to 31 have none.
inline constexpr std::array<StatusWord, 20> kModeWords = {{
    {2, "response to cmd  "},
    {3, "safe hold nominal"},
    {4, "safe hold cw     "},
    {5, "deployment of ant"},
    {6, "housekeeping     "},
    {7, "discharge LIC    "},
    {8, "CW"},
    {9, "FM"},
    {10, "amateur radio"},
    {11, "LIC discharge"},
    {12, "heater test"},
    {13, "deploy. solar"},
    {14, "stand by ACU"},
    {15, "spin up"},
    {16, "spin dump"},
    {17, "new tension dump"},
    {18, "detumbling"},
    {19, "att control 1"},
    {20, "att control 2"},
    {21, "MTQ test"},
}};

// Words of the safe-mode cause (channel 1); the causes 1, 3, 5, 6 and 7 have none.
inline constexpr std::array<StatusWord, 3> kSafeCauseWords = {{
    {0, "low batt"},
    {2, "low temp"},
    {4, "low voltage"},
}};

struct ChannelEntry {
  // Caption beside the channel's selector. Names 0 to 9 are padded to 17 characters so that the
  // selectors line up; the captions keep those blanks.
  std::string_view name;
  std::string_view unit;  // empty when the channel has none
  int firstPosition;      // the payload field: 1-based first character ...
  int digits;             // ... and number of hexadecimal digits
  Scaling scaling;
  TextKind text;
  std::span<const StatusWord> words;  // for TextKind::StatusWord
  bool unitLabel;                     // the window shows the unit beside the value box
};

// The twelve channels of the beacon, in channel order. Characters 23 and 24 of the payload carry
// nothing the beacon documents.
inline constexpr std::array<ChannelEntry, kChannelsInUse> kChannels = {{
    {"Satellite Mode   ", "", 1, 2, Scaling::ModeBits, TextKind::StatusWord, kModeWords, false},
    {"Cause SAFE Mode  ", "", 1, 2, Scaling::SafeCauseBits, TextKind::StatusWord, kSafeCauseWords,
     false},
    {"Battery Voltage  ", "V", 3, 2, Scaling::BatteryVolts, TextKind::TwoDecimals, {}, true},
    {"Battery Current  ", "mA", 5, 2, Scaling::BatteryMilliamps, TextKind::TwoDecimals, {}, true},
    {"Battery Temp     ", "C", 7, 2, Scaling::Thermistor, TextKind::TwoDecimals, {}, true},
    {"RSSI             ", "", 9, 2, Scaling::Raw, TextKind::Count, {}, false},
    {"tx times         ", "", 11, 1, Scaling::Raw, TextKind::Count, {}, false},
    {"reboots          ", "", 12, 1, Scaling::Raw, TextKind::Count, {}, false},
    {"rx commands      ", "", 13, 1, Scaling::Raw, TextKind::Count, {}, false},
    {"overcurr outbreak", "", 14, 1, Scaling::Raw, TextKind::Count, {}, false},
    {"OBC timer", "", 15, 6, Scaling::Raw, TextKind::Timer, {}, false},
    // The beacon's documentation gives the MOBC current a unit, but no label beside its value.
    {"MOBC Curr", "mA", 21, 2, Scaling::Raw, TextKind::TwoDecimals, {}, false},
}};

// The channel's row, or nullptr for an index outside 0 to 11.
inline const ChannelEntry* FindChannel(int channel) {
  return channel >= 0 && channel < kChannelsInUse ? &kChannels[static_cast<std::size_t>(channel)]
                                                  : nullptr;
}

// Whether channel c's values are whole numbers: modes, causes, counts and timer ticks, which a
// chart scales in whole steps (a count of 2.5 reboots means nothing). False outside 0 to 11.
inline bool HasWholeValues(int channel) {
  const ChannelEntry* entry = FindChannel(channel);
  return entry != nullptr && entry->text != TextKind::TwoDecimals;
}

// One slot of the channel table as the windows read it.
struct ChannelInfo {
  std::string Name;  // caption beside the channel's selector, blanks included
  std::string Unit;  // empty when the channel has no unit
};

using ChannelTableSlots = std::array<ChannelInfo, kChannelSlots>;

// Text without its trailing blanks: names and status words are padded for the window's columns.
std::string_view WithoutTrailingBlanks(std::string_view text);

// A channel's name without its trailing blanks, followed by " [unit]" when it has a unit:
// "Battery Temp [C]", "Satellite Mode". Used for the chart caption and the CSV header.
std::string ChannelCaption(const ChannelInfo& channel);

}  // namespace brx1
