// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The texts of the frame table: one row per frame with its number, time, flags and the twelve
// channels' value texts, the same the telemetry panel shows. Made one cell at a time, as a view
// asks for the cells it shows, so that a table of a million frames costs nothing to open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "decode/channel_table.h"
#include "decode/frame_times.h"
#include "decode/telemetry_tables.h"

namespace brx1 {

// Columns: the frame's number, its time, its flags, then channels 0 to 11.
enum FrameTableColumn : int {
  kNumberColumn = 0,
  kTimeColumn = 1,
  kFlagsColumn = 2,
  kFirstChannelColumn = 3,
};
inline constexpr int kFrameTableColumns = kFirstChannelColumn + kChannelsInUse;

// The column's heading: "#", "Time (UTC)", "Flags", then the channel captions with their units
// ("Battery Temp [C]").
std::string FrameTableHeading(const ChannelTableSlots& channels, int column);

// What the scan says of a frame, for people: "repeat, marker damaged"; a payload that is not all
// hexadecimal digits adds "not hex". Empty for a plain frame.
std::string FrameFlagsText(std::uint8_t flags, bool valid);

// "2026-12-13 12:34 UTC".
std::string FullTimeText(UtcTime time);

// The frame's tool tip: its full time when known, then what the scan says of it (FrameFlagsText),
// a line each; empty when there is neither.
std::string FrameTipText(const FrameView& frame, const std::optional<UtcTime>& fullTime);

// The frame's time: its full UTC time when known, else its "HH:MM" stamp as the beacon line gave
// it (which may be empty).
std::string FrameTimeText(std::string_view stamp, const std::optional<UtcTime>& fullTime);

// The text of frame `number`'s cell in `column`; `fullTime` as for FrameTimeText, and the measured
// channels with `decimalSeparator`.
std::string FrameTableCell(const FrameView& frame, int number, int column,
                           const std::optional<UtcTime>& fullTime,
                           std::string_view decimalSeparator);

}  // namespace brx1
