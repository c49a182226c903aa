#include "decode/beacon_scanner.h"

#include <limits>

namespace brx1 {

void DecodeInputText(std::string_view text, TelemetryTables& tables) {
  tables.FrameCount = 0;
  BeaconScanner scanner;
  scanner.scan(text, /*atEnd=*/true, [&](std::string_view payload, std::string_view timeStamp) {
    if (tables.FrameCount == std::numeric_limits<int>::max()) return;
    ++tables.FrameCount;
    tables.FrameTable.store(tables.FrameCount, payload, timeStamp);
  });
}

}  // namespace brx1
