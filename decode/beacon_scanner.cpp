#include "decode/beacon_scanner.h"

#include <cstring>
#include <limits>

namespace brx1 {
namespace {

// Replaces text's content. Slots are reused parse after parse, so the old text usually has the
// same length already and a plain copy does.
void Overwrite(std::string& text, std::string_view with) {
  if (text.size() == with.size())
    std::memcpy(text.data(), with.data(), with.size());
  else
    text.assign(with);
}

}  // namespace

void DecodeInputText(std::string_view text, TelemetryTables& tables) {
  tables.FrameCount = 0;
  BeaconScanner scanner;
  scanner.scan(text, /*atEnd=*/true, [&](std::string_view payload, std::string_view timeStamp) {
    if (tables.FrameCount == std::numeric_limits<int>::max()) return;
    const int n = ++tables.FrameCount;
    FrameRecord& frame = tables.FrameTable.slotForWrite(n);
    Overwrite(frame.Payload, payload);
    Overwrite(frame.TimeStamp, timeStamp);
    DecodePayloadValues(frame.Payload, frame.Values);
  });
}

}  // namespace brx1
