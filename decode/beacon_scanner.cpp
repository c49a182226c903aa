#include "decode/beacon_scanner.h"

#include <limits>

namespace brx1 {

namespace {

// Flags the frames that repeat an earlier one. A pass of its own over the stored frames, so that
// each frame's index slot can be asked for a few frames ahead: an unseen frame's slot is a miss in
// the cache, and these misses then overlap.
void FlagRepeats(TelemetryTables& tables) {
  constexpr int kAhead = 16;
  tables.Repeats.clear();
  for (int n = 1; n <= tables.FrameCount; ++n) {
    if (n + kAhead <= tables.FrameCount) {
      const FrameView ahead = tables.FrameTable[n + kAhead];
      tables.Repeats.prefetch(ahead.Payload(), ahead.TimeStamp());
    }
    const FrameView frame = tables.FrameTable[n];
    if (tables.Repeats.repeats(frame.Payload(), frame.TimeStamp()))
      tables.FrameTable.addFlags(n, kRepeat);
  }
}

}  // namespace

void DecodeInputText(std::string_view text, TelemetryTables& tables, ScanMode mode) {
  tables.FrameCount = 0;
  BeaconScanner scanner(mode);
  scanner.scan(text, /*atEnd=*/true, [&](const ScannedFrame& frame) {
    if (tables.FrameCount == std::numeric_limits<int>::max()) return;
    ++tables.FrameCount;
    tables.FrameTable.store(tables.FrameCount, frame);
  });
  if (mode == ScanMode::Pass) FlagRepeats(tables);
}

}  // namespace brx1
