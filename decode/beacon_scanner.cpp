// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "decode/beacon_scanner.h"

#include <limits>

namespace brx1 {

// Only FrameCount and Repeats are reset. Slots above the new count keep what they held, and frames
// fill slots 1 upward in input order.
void DecodeInputText(std::string_view text, TelemetryTables& tables, ScanMode mode) {
  tables.FrameCount = 0;
  tables.Repeats.clear();
  BeaconScanner scanner(mode);
  scanner.scan(text, /*atEnd=*/true, [&](const ScannedFrame& frame) {
    // Frames past the largest int are dropped, so the count never overflows.
    if (tables.FrameCount == std::numeric_limits<int>::max()) return;
    ++tables.FrameCount;
    tables.FrameTable.store(tables.FrameCount, frame);
    if (mode == ScanMode::Pass) tables.Repeats.add(frame.payload, frame.timeStamp);
  });
  if (mode != ScanMode::Pass) return;
  // a and b are table slots. They match only when both the stored payload and the time stamp are
  // equal. The second callback adds kRepeat to slot n.
  tables.Repeats.find(
      [&tables](int a, int b) {
        const FrameView first = tables.FrameTable[a], second = tables.FrameTable[b];
        return first.Payload() == second.Payload() && first.TimeStamp() == second.TimeStamp();
      },
      [&tables](int n) { tables.FrameTable.addFlags(n, kRepeat); });
}

}  // namespace brx1
