// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The pass rules read as the bytes come: the frames of the whole-line reading on long lines cut
// anywhere, each frame handed on as soon as nothing later on its line can change it, and nothing
// kept that grows with a line whose frames are settled.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "decode/beacon_scanner.h"
#include "tests/support/instruction_sets.h"

namespace brx1 {
namespace {

struct Frame {
  std::string payload, timeStamp;
  std::uint8_t flags;
  bool operator==(const Frame&) const = default;
};

void PrintTo(const Frame& f, std::ostream* os) {
  *os << "{" << f.payload << ", " << f.timeStamp << ", " << int{f.flags} << "}";
}

struct Reader {
  explicit Reader(InstructionSet set = ChosenInstructionSet(), bool wholeLines = false)
      : scanner(ScanMode::Pass) {
    scanner.useInstructionSet(set);
    if (wholeLines) scanner.useWholeLinePassScan();
  }
  // Scans the next bytes; true: they end the text.
  void read(std::string_view bytes, bool atEnd = false) {
    pending.append(bytes);
    pending.erase(0, scanner.scan(pending, atEnd, [this](const ScannedFrame& frame) {
      frames.push_back({std::string(frame.payload), std::string(frame.timeStamp), frame.flags});
    }));
  }
  BeaconScanner scanner;
  std::string pending;
  std::vector<Frame> frames;
};

std::vector<Frame> ReadInChunks(std::string_view text, std::size_t chunk, InstructionSet set,
                                bool wholeLines) {
  Reader reader(set, wholeLines);
  for (std::size_t from = 0; from < text.size(); from += chunk)
    reader.read(text.substr(from, chunk));
  reader.read({}, true);
  return reader.frames;
}

const std::string a = "43CC40805A12300186A07F00", b = "A1B2C3D4E5F60718293A4B5C";

// Every character of `text` apart, as decoders with long letter gaps print.
std::string Spread(const std::string& text, std::size_t blanks) {
  std::string out;
  for (char c : text) out += c + std::string(blanks, ' ');
  return out;
}

// Lines far longer than the pieces the state machine hands on (4096 bytes), with markers, stamps
// and payloads cut by a piece's end and stretched by long runs of blanks; read whole and as the
// bytes come, they give the same frames.
TEST(PassStream, LongLinesGiveTheWholeLinesFrames) {
  const std::string noise(4090, 'E');
  const std::vector<std::string> texts = {
      noise + "BRX1 " + a + " " + noise + "RX1 " + b + " 12:34 UTC " + noise + " BRX1 " + a,
      noise + Spread("BRX1" + a, 300) + "X",
      "12:3" + std::string(5000, ' ') + "4 UTC BRX1 " + a + " E\r\n" + noise + "RX1 " + b + "\n",
      "12:34" + std::string(9000, '\t') + "UTC" + noise + "BRX1 " + a + "B" + noise,
      noise + "RX1 " + a + "BRX1" + std::string(8000, ' ') + b,  // the line scan takes the line
      noise + "RX1 " + a + "BRX1 " + std::string(8000, ' ') + b + "\t",  // ... and here not
      "RX (2025-03-14 12:48Z): " + noise + "BRX1 " + a + " " + noise + "U T C" + noise,
      std::string(10000, ' ') + "BRX1 " + a + std::string(10000, ' '),
  };
  for (const std::string& text : texts) {
    const std::vector<Frame> whole =
        ReadInChunks(text, text.size(), InstructionSet::kNone, /*wholeLines=*/true);
    for (InstructionSet set : testing::InstructionSetsToTest())
      for (std::size_t chunk : {std::size_t{1}, std::size_t{4093}, std::size_t{5000}, text.size()})
        ASSERT_EQ(ReadInChunks(text, chunk, set, false), whole)
            << "set " << testing::NameOf(set) << ", chunks of " << chunk << ": "
            << text.substr(4080, 60);
  }
}

// What is handed on before the line ends: a frame waits for the three characters after its last
// digit, for the line scan's decision when it stands at the line's first "BRX1", and for the
// line's first "UTC" when no stamp of its own comes before it.
TEST(PassStream, FramesComeAsSoonAsNothingLaterCanChangeThem) {
  const struct {
    const char* name;
    std::string growing;          // a line so far, its end not yet read
    std::vector<Frame> handedOn;  // the frames handed on by then
  } cases[] = {
      {"StampBeforeEach", "12:00 UTC RX1 " + a + " E E E", {{a, "12:00", kMarkerDamaged}}},
      {"NextCharactersStillToCome", "12:00 UTC RX1 " + a + " E E", {}},
      {"LineScanMayStillTakeTheLine", "12:00 UTC BRX1 " + a + "    ", {}},
      {"LineScanCannotTakeIt", "12:00 UTC BRX1 " + a + " E E E", {{a, "12:00", 0}}},
      {"LinesTimeStillToCome", "RX1 " + a + " E E E E E E", {}},
      {"LinesFirstUtcSettlesIt", "RX1 " + a + " E 07:15 UTC", {{a, "07:15", kMarkerDamaged}}},
      {"FirstUtcBeforeTheFrame", "X UTC RX1 " + a + " E E E", {{a, "", kMarkerDamaged}}},
      {"EachInTurn",
       "12:00 UTC RX1 " + a + " RX1 " + b + " BRX1 " + a,
       {{a, "12:00", kMarkerDamaged}, {b, "12:00", kMarkerDamaged}}},
  };
  for (const auto& c : cases) {
    Reader reader;
    reader.read(c.growing);
    EXPECT_EQ(reader.frames, c.handedOn) << c.name;
  }
}

// A whole pass as one endless line: after each chunk every frame but the last few is handed on,
// however long the line has grown.
TEST(PassStream, EndlessLineHandsOnItsFramesAsItGoes) {
  Reader reader;
  reader.read("12:00 UTC ");
  std::size_t sent = 0;
  for (int chunk = 0; chunk < 64; ++chunk) {
    std::string text;
    for (int k = 0; k < 1000; ++k) {
      char payload[25];
      std::snprintf(payload, sizeof payload, "%012X%012X", chunk, k);
      text += "EEE BRX1 " + std::string(payload) + " T";
      ++sent;
    }
    reader.read(text);
    ASSERT_GE(reader.frames.size() + 1, sent);
  }
  reader.read({}, true);
  EXPECT_EQ(reader.frames.size(), sent);
}

}  // namespace
}  // namespace brx1
