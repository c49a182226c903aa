// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The pass scan's rules, case by case, on lines as Morse decoders print them, and on real decoder
// output: every beacon on a line, the line scan's frames among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "decode/beacon_scanner.h"
#include "tests/support/instruction_sets.h"

namespace brx1 {
namespace {

struct Frame {
  std::string payload;
  std::string timeStamp;
  std::string flags;  // FrameFlagNames
  bool valid = true;
  bool operator==(const Frame&) const = default;
};

void PrintTo(const Frame& f, std::ostream* os) {
  *os << "{" << f.payload << ", " << f.timeStamp << ", [" << f.flags << "], "
      << (f.valid ? "valid" : "not valid") << "}";
}

std::vector<Frame> Decode(std::string_view text, ScanMode mode = ScanMode::Pass) {
  TelemetryTables tables;
  DecodeInputText(text, tables, mode);
  std::vector<Frame> frames;
  for (int n = 1; n <= tables.FrameCount; ++n) {
    const FrameView frame = tables.FrameTable[n];
    frames.push_back({std::string(frame.Payload()), std::string(frame.TimeStamp()),
                      FrameFlagNames(frame.Flags()), frame.Valid()});
  }
  return frames;
}

// Scanned in chunks of the given sizes, in turn, with the given instruction set's fast path, as
// brx1-decode reads; the repeat flag as the stream sets it.
std::vector<Frame> DecodeInChunks(std::string_view text, std::size_t chunk, InstructionSet set) {
  BeaconScanner scanner(ScanMode::Pass);
  scanner.useInstructionSet(set);
  RepeatFinder repeats;
  std::vector<Frame> frames;
  auto sink = [&](ScannedFrame frame) {
    if (repeats.repeats(frame.payload, frame.timeStamp)) frame.flags |= kRepeat;
    frames.push_back({std::string(frame.payload), std::string(frame.timeStamp),
                      FrameFlagNames(frame.flags), DecodePayload(frame.payload).valid});
  };
  std::string pending;
  for (std::size_t from = 0; from < text.size(); from += chunk) {
    pending.append(text.substr(from, chunk));
    pending.erase(0, scanner.scan(pending, false, sink));
  }
  scanner.scan(pending, true, sink);
  return frames;
}

constexpr const char* kA = "43CC40805A12300186A07F00";
constexpr const char* kB = "A1B2C3D4E5F60718293A4B5C";  // letters A to F among the digits

struct PassCase {
  const char* name;
  std::string text;
  std::vector<Frame> frames;
};

void PrintTo(const PassCase& c, std::ostream* os) {
  *os << c.name;
}

class PassRules : public ::testing::TestWithParam<PassCase> {};

TEST_P(PassRules, FindTheExpectedFrames) {
  EXPECT_EQ(Decode(GetParam().text), GetParam().frames);
  for (InstructionSet set : testing::InstructionSetsToTest())
    for (std::size_t chunk : {1, 7, 4096})
      EXPECT_EQ(DecodeInChunks(GetParam().text, chunk, set), GetParam().frames)
          << "set " << testing::NameOf(set) << ", chunks of " << chunk;
}

const std::string a = kA, b = kB;

// A blank between every two characters, as some decoders print.
std::string Spaced(const std::string& text) {
  std::string spaced;
  for (char c : text) spaced += std::string(spaced.empty() ? "" : " ") + c;
  return spaced;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PassRules,
    ::testing::Values(
        // Rule 2: every marker, with or without blanks around it.
        PassCase{"WholePassOnOneLine",
                 "BRX1 " + a + " BRX1 " + b + " BRX1 " + a,
                 {{a, "", ""}, {b, "", ""}, {a, "", "repeat"}}},
        PassCase{"MarkerGluedToItsPayload", "BRX1" + a + " EEE", {{a, "", ""}}},
        PassCase{
            "PayloadGluedToTheNextMarker", "BRX1 " + a + "BRX1 " + b, {{a, "", ""}, {b, "", ""}}},
        PassCase{"LowerCaseAndBlanksBetweenLetters",
                 "b r x 1 4 3 c c 4 0 8 0 5 a 1 2 3 0 0 1 8 6 a 0 7 f 0 0",
                 {{a, "", ""}}},
        PassCase{"TabsAreBlanks", "BRX1\t43CC40805A12\t300186A07F00\tEE", {{a, "", ""}}},
        PassCase{"LostFirstLetter", "<...._>RX1 " + a + " ", {{a, "", "marker-damaged"}}},
        PassCase{"RX1AfterAMarkerIsItsOwn",
                 "BRX1RX1 " + a,
                 {{a, "", "marker-damaged"}}},  // the first marker has no digits
        // Rule 3: 24 digits, the 24th ending a word.
        PassCase{"TwentyThreeDigitsBeforeTheNextMarker",
                 "BRX1 " + a.substr(0, 23) + "BRX1 " + b,
                 {{b, "", ""}}},  // the B of the next marker is not borrowed as the 24th digit
        PassCase{"TwentyFiveDigitsInOneWord", "BRX1 " + a + "E", {}},
        PassCase{"TwentyFiveDigitsInTwoWords", "BRX1 " + a + " E", {{a, "", ""}}},
        PassCase{"NoiseLetterIsTheTwentyFourthDigit",
                 "BRX1 " + a.substr(0, 23) + " E T",
                 {{a.substr(0, 23) + "E", "", ""}}},
        // Lines longer than the fast path's short window, the 24th digit in either half of
        // the long one.
        PassCase{"SpacedDigitsThenNoise", "12:34 UTC BRX1 " + Spaced(a) + " E", {{a, "12:34", ""}}},
        PassCase{"SpacedDigitsFarOnTheLine",
                 std::string(30, ' ') + "BRX1 " + Spaced(a) + " E",
                 {{a, "", ""}}},
        PassCase{"LowerCaseDigitsThenNoise", "brx1 a1b2c3d4e5f60718293a4b5c e", {{b, "", ""}}},
        PassCase{"BlankThenNoise", "BRX1 " + a + " EEETTI E", {{a, "", ""}}},
        // (Each with more than 24 characters after its marker, so that the line scan, which
        // takes a line of exactly 24 whatever they are, does not take it.)
        PassCase{"UnknownSignInsideThePayload", "BRX1 43CC40805A1*300186A07F00 E", {}},
        PassCase{"UnknownSignGluedToTheEnd", "BRX1 " + a + "*", {}},
        PassCase{"TokenInsideThePayload", "BRX1 43CC40805A12<SK>300186A07F00", {}},
        PassCase{"MarkerBrokenByAToken", "BR<SK>X1 " + a, {}},
        PassCase{"NoRepair", "BRX1 43CC4O805A12300186A07F00 E", {}},  // O is no 0
        PassCase{"LineScanTakesWhatThePassRulesDoNot",
                 "BRX1 43CC4O805A12300186A07F00",
                 {{"43CC4O805A12300186A07F00", "", "", false}}},
        PassCase{"NonAsciiEndsThePayload",
                 "BRX1 43CC40805A12\xC3\x96"
                 "300186A07F00",
                 {}},
        // Rule 1: the line scan's frame first, the text before its marker searched further.
        PassCase{"LineScanFrameWithAnotherBeforeIt",
                 "RX1 " + b + " BRX1 " + a,
                 {{b, "", "marker-damaged"}, {a, "", ""}}},
        PassCase{"LineScanFrameThatIsNotHex",
                 "RX1 " + b + " BRX1 43CC40805A12300186A07FZZ",
                 {{b, "", "marker-damaged"}, {"43CC40805A12300186A07FZZ", "", "", false}}},
        // Rule 5: the last "HH:MM UTC" before a marker, else the line's stamp, carried on.
        PassCase{"StampBeforeEachMarker",
                 "12:34 UTC BRX1 " + a + " 12:35UTC BRX1 " + b,
                 {{a, "12:34", ""}, {b, "12:35", ""}}},
        PassCase{"LinesStampForAMarkerBeforeAnyTime",
                 "RX1 " + a + " 12:36 UTC\nBRX1 " + b + " RX1 " + a,
                 {{a, "12:36", "marker-damaged"},
                  {b, "12:36", ""},
                  {a, "12:36", "marker-damaged;repeat"}}},
        PassCase{"LastOfTwoStampsBeforeTheMarker",
                 "12:34 UTC 12:35 UTC BRX1 " + a + " E",
                 {{a, "12:35", ""}}},  // the line scan keeps the first
        PassCase{"StampAfterTheMarkerIsTheLines",
                 "12:34 UTC\nBRX1 " + a + " E 12:36 UTC",
                 {{a, "12:36", ""}}},
        PassCase{"XOfNoMarker", "12:34 UTC TNX\nBRX1 " + a + " E", {{a, "12:34", ""}}},
        PassCase{"SpacedTimeIsNoStampForAMarker",
                 "09:00 UTC\n1 2:34 UTC RX1 " + a,
                 {{a, "12:34", "marker-damaged"}}},  // the line's stamp, as the line scan reads it
        // Rule 6: the same payload and stamp again is a repeat; another stamp is not.
        PassCase{"Repeats",
                 "12:34 UTC RX1 " + a + " BRX1 " + a + "\n12:35 UTC BRX1 " + a,
                 {{a, "12:34", "marker-damaged"}, {a, "12:34", "repeat"}, {a, "12:35", ""}}}),
    [](const auto& info) { return info.param.name; });

// A decoder's time prefix gives a frame without a stamp its time: the UTC form as it is, the
// local form in the system's time zone, and never over a stamp the line or an earlier one gave.
TEST(PassScan, DecoderPrefixGivesTheTimeOfFramesWithoutOne) {
  const char* savedZone = std::getenv("TZ");
  const std::string saved = savedZone ? savedZone : "";
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);  // Central Europe, summer time from March
  ::tzset();
  EXPECT_EQ(Decode("2025-03-14 13:48:29: <..>RX1 " + a + "\n"),
            (std::vector<Frame>{{a, "12:48", "marker-damaged;decoder-time"}}));
  EXPECT_EQ(Decode("2025-07-14 14:48:29: BRX1 " + a + "\n"),  // summer time: two hours ahead
            (std::vector<Frame>{{a, "12:48", "decoder-time"}}));
  EXPECT_EQ(Decode("RX (2025-03-14 23:59Z): BRX1 " + a + " BRX1 " + b),
            (std::vector<Frame>{{a, "23:59", "decoder-time"}, {b, "23:59", "decoder-time"}}));
  // A stamp of the line, or carried from above, wins; a prefix not at the start is no prefix.
  EXPECT_EQ(Decode("RX (2025-03-14 23:59Z): 12:00 UTC RX1 " + a),
            (std::vector<Frame>{{a, "12:00", "marker-damaged"}}));
  EXPECT_EQ(Decode("11:00 UTC\nRX (2025-03-14 23:59Z): BRX1 " + a),
            (std::vector<Frame>{{a, "11:00", ""}}));
  EXPECT_EQ(Decode(" RX (2025-03-14 23:59Z): BRX1 " + a), (std::vector<Frame>{{a, "", ""}}));
  EXPECT_EQ(Decode("2025-02-30 12:00:00: BRX1 " + a), (std::vector<Frame>{{a, "", ""}}));
  // The full UTC time is kept with the frame.
  TelemetryTables tables;
  DecodeInputText("RX (2025-03-14 12:48Z): BRX1 " + a, tables, ScanMode::Pass);
  ASSERT_EQ(tables.FrameCount, 1);
  EXPECT_EQ(tables.FrameTable[1].DecoderTime(), 1741956480);  // 2025-03-14T12:48:00Z
  if (savedZone)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

// The line scan's frames, in the line scan's order, are among the pass scan's, alike but for an
// empty stamp that a decoder's prefix may fill (flagged decoder-time).
void ExpectLineFramesAmongPassFrames(const std::string& text) {
  const std::vector<Frame> line = Decode(text, ScanMode::Line);
  const std::vector<Frame> pass = Decode(text, ScanMode::Pass);
  std::size_t next = 0;
  for (const Frame& want : line) {
    while (next < pass.size() &&
           !(pass[next].payload == want.payload && pass[next].valid == want.valid &&
             (pass[next].timeStamp == want.timeStamp ||
              (want.timeStamp.empty() && pass[next].flags.find("decoder-time") == 0))))
      ++next;
    ASSERT_LT(next, pass.size()) << "line-scan frame " << want.payload << " missing";
    ++next;
  }
}

TEST(PassScan, LineScanFramesAreAmongItsFramesOnRandomLines) {
  std::mt19937 rng(5);
  const char* pieces[] = {"BRX1",
                          "RX1",
                          "B",
                          " ",
                          "\t",
                          "E",
                          "T ",
                          a.c_str(),
                          b.c_str(),
                          "12:34 UTC",
                          "UTC",
                          "\n",
                          "\r\n",
                          "*",
                          "1",
                          "43CC",
                          "RX (2025-03-14 12:48Z): ",
                          "2025-03-14 12:48:29: ",
                          "TNX ",
                          "e",
                          "a1b2"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += pieces[rng() % std::size(pieces)];
    ExpectLineFramesAmongPassFrames(text);
    const std::vector<Frame> whole = Decode(text);
    for (InstructionSet set : testing::InstructionSetsToTest())
      ASSERT_EQ(DecodeInChunks(text, 1 + rng() % 50, set), whole) << text;
  }
}

// The window's parse flags repeats all at once (BatchRepeatFinder); the stream asks RepeatFinder
// frame by frame. Many frames, so that they spread over several partitions, drawn from few
// payloads and stamps, so that many repeat; among them payloads and stamps of unusual lengths.
TEST(PassScan, BatchRepeatsAreTheStreamsRepeats) {
  const std::string payloads[] = {a, b, "43CC40805A12300186A07F0\xC3\x96", "", a.substr(1) + "E"};
  const std::string stamps[] = {"",
                                "12:34",
                                "12:35",
                                "\xE2\x80\x92"
                                "12:3",
                                "1234567",
                                "12345678"};
  std::mt19937 rng(11);
  std::vector<std::pair<std::string, std::string>> frames;
  for (int k = 0; k < 20000; ++k) {
    std::string payload = payloads[rng() % std::size(payloads)];
    if (rng() % 2 == 0) payload = std::to_string(rng() % 3000) + payload;  // some seen once
    frames.emplace_back(payload, stamps[rng() % std::size(stamps)]);
  }
  RepeatFinder oneByOne;
  BatchRepeatFinder batch;
  std::vector<bool> want(frames.size() + 1), got(frames.size() + 1);
  for (int round = 0; round < 2; ++round) {  // the second reuses the memory of the first
    batch.clear();
    oneByOne.clear();
    std::fill(got.begin(), got.end(), false);
    for (std::size_t n = 1; n <= frames.size(); ++n) {
      want[n] = oneByOne.repeats(frames[n - 1].first, frames[n - 1].second);
      batch.add(frames[n - 1].first, frames[n - 1].second);
    }
    batch.find([&](int first, int second) { return frames[first - 1] == frames[second - 1]; },
               [&](int n) { got[n] = true; });
    EXPECT_EQ(got, want);
    EXPECT_GT(std::count(want.begin(), want.end(), true), 9000);
  }
}

// Real decoder output of simulated passes (tests/decode/fixtures/pass/README.md): the pass scan
// finds each beacon that came through intact, the line scan, made for one beacon a line, none.
TEST(PassScan, FindsTheBeaconsOfRealDecoderOutput) {
  const std::filesystem::path folder = BRX1_PASS_FIXTURES;
  const struct {
    const char* name;
    int found;  // 24 hexadecimal digits after "BRX1" or "RX1", counted by hand
    int wrong;  // of them, payloads the decoder garbled into other hexadecimal digits
  } fixtures[] = {
      {"mm-20wpm-clean", 8, 0},
      {"mm-25wpm-snr8", 10, 0},
      {"mm-25wpm-snr3", 7, 0},
      {"mm-20wpm-snr3", 5, 0},
      {"mm-25wpm-snr4-station", 10, 1},
      {"mm-20wpm-snr10-fading40", 6, 0},
      {"mm-20wpm-snr8-fading45", 3, 0},
      {"mm-25wpm-snr10-fading55", 1, 0},
      {"mm-22wpm-snr6-timestamps", 6, 0},
      {"mm-25wpm-farnsworth12-snr6", 8, 0},
      {"m2a-20wpm-clean-station", 6, 0},
      {"m2a-20wpm-whole-pass", 0, 0},
  };
  for (const auto& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    std::ifstream text(folder / (std::string(fixture.name) + ".txt"), std::ios::binary);
    std::ifstream expected(folder / (std::string(fixture.name) + ".expected"));
    ASSERT_TRUE(text && expected);
    std::stringstream contents;
    contents << text.rdbuf();
    std::vector<std::string> sent;
    for (std::string line; std::getline(expected, line);) sent.push_back(line);
    const std::vector<Frame> frames = Decode(contents.str());
    ASSERT_EQ(static_cast<int>(frames.size()), fixture.found);
    int wrong = 0;
    std::size_t at = 0;  // frames come in the order sent
    for (const Frame& frame : frames) {
      const auto it =
          std::find(sent.begin() + static_cast<std::ptrdiff_t>(at), sent.end(), frame.payload);
      if (it == sent.end()) {
        ++wrong;
        continue;
      }
      at = static_cast<std::size_t>(it - sent.begin()) + 1;
    }
    EXPECT_EQ(wrong, fixture.wrong);
    EXPECT_TRUE(Decode(contents.str(), ScanMode::Line).empty());
  }
}

}  // namespace
}  // namespace brx1
