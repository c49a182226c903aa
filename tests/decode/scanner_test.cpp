// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "decode/beacon_scanner.h"
#include "tests/support/instruction_sets.h"

namespace brx1 {
namespace {

using testing::InstructionSetsToTest;
using testing::NameOf;

struct Frame {
  std::string payload;
  std::string timeStamp;
  bool operator==(const Frame&) const = default;
};

void PrintTo(const Frame& f, std::ostream* os) {
  *os << "{" << f.payload << ", " << f.timeStamp << "}";
}

std::vector<Frame> DecodeWhole(std::string_view text) {
  TelemetryTables tables;
  DecodeInputText(text, tables);
  std::vector<Frame> frames;
  for (int n = 1; n <= tables.FrameCount; ++n)
    frames.push_back({std::string(tables.FrameTable[n].Payload()),
                      std::string(tables.FrameTable[n].TimeStamp())});
  return frames;
}

// Feeds the text cut at the given places, carrying unconsumed bytes over as a reader would; the
// fast path uses `set` (kNone: the state machine alone).
std::vector<Frame> DecodeInChunks(std::string_view text, const std::vector<std::size_t>& cuts,
                                  InstructionSet set) {
  BeaconScanner scanner;
  scanner.useInstructionSet(set);
  std::vector<Frame> frames;
  auto sink = [&](const ScannedFrame& frame) {
    frames.push_back({std::string(frame.payload), std::string(frame.timeStamp)});
  };
  std::string pending;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    pending.append(text.substr(from, cut - from));
    from = cut;
    pending.erase(0, scanner.scan(pending, false, sink));
  }
  pending.append(text.substr(from));
  scanner.scan(pending, true, sink);
  return frames;
}

constexpr const char* kReference = "43CC40805A12300186A07F00";

struct ScanCase {
  const char* name;
  std::string text;
  std::vector<Frame> frames;
};

void PrintTo(const ScanCase& c, std::ostream* os) {
  *os << c.name;
}

class ScannerCases : public ::testing::TestWithParam<ScanCase> {};

std::vector<Frame> DecodeWith(InstructionSet set, std::string_view text) {
  BeaconScanner scanner;
  scanner.useInstructionSet(set);
  std::vector<Frame> frames;
  scanner.scan(text, true, [&](const ScannedFrame& frame) {
    frames.push_back({std::string(frame.payload), std::string(frame.timeStamp)});
  });
  return frames;
}

TEST_P(ScannerCases, FindsTheExpectedFrames) {
  EXPECT_EQ(DecodeWhole(GetParam().text), GetParam().frames);
  for (InstructionSet set : InstructionSetsToTest())
    EXPECT_EQ(DecodeWith(set, GetParam().text), GetParam().frames) << NameOf(set);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ScannerCases,
    ::testing::Values(
        ScanCase{"DecoderLineWithBlanks",
                 "12:34 UTC BRX1 43 CC 40 80 5A 1 2 3 0 0186A0 7F 00",
                 {{kReference, "12:34"}}},
        ScanCase{"LowerCase",
                 "12:34 utc brx1 43 cc 40 80 5a 1 2 3 0 0186a0 7f 00",
                 {{kReference, "12:34"}}},
        ScanCase{"TwentyFiveCharacters", "BRX1 43CC40805A12300186A07F00E", {}},
        ScanCase{"TwentyThreeCharacters", "BRX1 43CC40805A12300186A07F0", {}},
        ScanCase{"UtcTooEarlyKeepsTheStamp",
                 "10:00 UTC\r\n12UTC BRX1 43CC40805A12300186A07F00",
                 {{kReference, "10:00"}}},
        ScanCase{"NoTimeYetGivesAnEmptyStamp", "BRX1 43CC40805A12300186A07F00", {{kReference, ""}}},
        ScanCase{"TimeLineCarriesOver",
                 "12:34 UTC\r\nCQ CQ\r\nBRX1 43CC40805A12300186A07F00\r\n"
                 "BRX1 43CC40805A12300186A07F00",
                 {{kReference, "12:34"}, {kReference, "12:34"}}},
        ScanCase{"UtcAfterTheMarkerStillStamps",
                 "BRX1 4312:34UTC805A1230018600",
                 {{"4312:34UTC805A1230018600", "12:34"}}},
        ScanCase{"FirstMarkerCounts", "BRX1 BRX1 43CC40805A12300186A07F", {}},
        ScanCase{"FirstUtcCounts",
                 "11:11 UTC 22:22 UTC BRX1 43CC40805A12300186A07F00",
                 {{kReference, "11:11"}}},
        ScanCase{"NonHexPayloadIsAccepted",
                 "BRX1 ZZCC40805A12300186A07F00",
                 {{"ZZCC40805A12300186A07F00", ""}}},
        ScanCase{"TabsAreNotBlanks",
                 "BRX1 43CC40805A12300186A07F0\t",
                 {{"43CC40805A12300186A07F0\t", ""}}},
        ScanCase{"EmptyText", "", {}},
        ScanCase{"LineEndsOfEveryKind",
                 "BRX1 43CC40805A12300186A07F00\nBRX1 43CC40805A12300186A07F00\r"
                 "BRX1 43CC40805A12300186A07F00\r\n\r\n\n\rBRX1 43CC40805A12300186A07F00",
                 {{kReference, ""}, {kReference, ""}, {kReference, ""}, {kReference, ""}}},
        // Characters, not bytes: "é" is one character of the stamp and of the payload.
        ScanCase{"MultibyteCharacters",
                 "1\xC3\xA9:34UTC BRX1 43CC40805A12300186A07F0\xC3\xA9",
                 {{"43CC40805A12300186A07F0\xC3\xA9", "1\xC3\xA9:34"}}},
        // A stray byte that begins no valid sequence is one character, kept as it is.
        ScanCase{"InvalidByteIsOneCharacter",
                 "BRX1 43CC40805A12300186A07F0\xFF",
                 {{"43CC40805A12300186A07F0\xFF", ""}}},
        // Each byte of a cut-off sequence is a character; the lone lead byte is stored as U+FFFD
        // so that it cannot join what follows it.
        ScanCase{"TruncatedSequenceCountsEachByte",
                 "BRX1 43CC40805A12300186A07F\xE2\x82",
                 {{"43CC40805A12300186A07F\xEF\xBF\xBD\x82", ""}}},
        ScanCase{"RemovedBlankJoinsNoCharacters",
                 "12:34 UTC BRX1 4\xC3 \xA9"
                 "CC40805A12300186A07F0",
                 {{"4\xEF\xBF\xBD\xA9"
                   "CC40805A12300186A07F0",
                   "12:34"}}},
        ScanCase{"BlanksInsideTheTokens",
                 "1 2 : 3 4 u t c b r x 1 43CC40805A12300186A07F00",
                 {{kReference, "12:34"}}},
        ScanCase{"MarkerLookalikes",
                 "BRX-1 BRXX1 BR-X1 BRX1 43CC40805A12300186A07F00",
                 {{kReference, ""}}},
        ScanCase{"LongLine",
                 "12:34 UTC" + std::string(80, ' ') + "BRX1 43CC40805A12300186A07F00",
                 {{kReference, "12:34"}}},
        ScanCase{"NulIsACharacter",
                 std::string("BRX1 43CC40805A12300186A07F0\0", 29),
                 {{std::string("43CC40805A12300186A07F0\0", 24), ""}}}),
    [](const auto& info) { return info.param.name; });

// The command line reads in chunks; every split must give the frames of the whole text.
TEST(ScannerStreaming, AnySplitGivesTheSameFrames) {
  const std::string text =
      "12:34 UTC\r\nbrx1 43 cc 40 80 5a 1 2 3 0 0186a0 7f 00\r\n1\xC3\xA9:35UTC\rBRX1 "
      "43CC40805A12300186A07F0\xE2\x82\xAC\nBRX1 43CC40805A12300186A07F0\xF0\x9F\x9B\xB0\r\n"
      "QRZ? \xFF\xE2\x82 12:3 UTC BRX1 43CC40805A12300186A07F00";
  const auto whole = DecodeWhole(text);
  ASSERT_EQ(whole.size(), 4u);
  for (InstructionSet set : InstructionSetsToTest())
    for (std::size_t a = 0; a <= text.size(); ++a)
      for (std::size_t b = a; b <= text.size(); ++b)
        ASSERT_EQ(DecodeInChunks(text, {a, b}, set), whole)
            << NameOf(set) << ": cuts at " << a << " and " << b;
}

// A line as a decoder may print it: a time, the marker and a payload, each maybe broken or
// missing, spaced out and in either case at random, among noise with other characters.
std::string RandomLine(std::mt19937& rng) {
  const auto chance = [&rng](unsigned percent) { return rng() % 100 < percent; };
  const unsigned spacing = rng() % 4 * 20;  // percent of characters followed by blanks
  std::string line;
  const auto put = [&](std::string_view text) {
    for (char c : text) {
      line += chance(50) && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      if (chance(spacing)) line.append(1 + rng() % 3, ' ');
    }
  };
  const char* noise[] = {"CQ", "QRZ?", "\t",       "5NN",      "UT",
                         "BR", "X1",   "\xC3\xA9", "\xE2\x82", "\xFF"};
  const auto putNoise = [&] { put(noise[rng() % (chance(75) ? 7 : std::size(noise))]); };
  if (chance(20)) putNoise();
  if (chance(60)) put(std::string("12:3") + static_cast<char>('0' + rng() % 10) + "UTC");
  if (chance(20)) putNoise();
  if (chance(80)) put(chance(90) ? "BRX1" : "BRRX1");
  const char* digits = "0123456789ABCDEFZ";
  std::string payload(22 + rng() % 5, ' ');
  for (char& c : payload) c = digits[rng() % (chance(95) ? 16 : 17)];
  put(payload);
  if (chance(10)) putNoise();
  if (chance(10)) line.append(rng() % 80, ' ');
  return line;
}

// Random lines from a few bytes to past two windows of the fast path, with every kind of line
// end: each set must decide every line as the state machine does.
TEST(ScannerPaths, AgreeOnRandomLines) {
  std::mt19937 rng(11);
  const char* lineEnds[] = {"\r\n", "\n", "\r", "\r\n\r\n", "\n\r"};
  std::size_t frames = 0;
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int line = 0; line < 20; ++line)
      text += RandomLine(rng) + lineEnds[rng() % std::size(lineEnds)];
    const auto plain = DecodeWith(InstructionSet::kNone, text);
    frames += plain.size();
    for (InstructionSet set : InstructionSetsToTest())
      ASSERT_EQ(DecodeWith(set, text), plain) << NameOf(set) << "\n" << text;
  }
  EXPECT_GT(frames, 500u);  // the lines make frames often enough to test them
}

// Lines around the ends of the fast path's windows (64 and 128 bytes), where a line end, its LF
// or the payload falls on the last byte of a window or the first after it.
TEST(ScannerPaths, LinesAtTheWindowsEdges) {
  for (std::size_t length : {60, 61, 62, 63, 64, 65, 66, 124, 125, 126, 127, 128, 129}) {
    // Blanks between the time and the marker make up the length.
    const std::string line =
        "12:34 UTC" + std::string(length - 9 - 28, ' ') + "brx1" + std::string(kReference);
    ASSERT_EQ(line.size(), length);
    for (const char* lineEnd : {"\r\n", "\n", "\r"}) {
      const std::string text = line + lineEnd + line + lineEnd + "BRX1" + kReference;
      const std::vector<Frame> expected(3, Frame{kReference, "12:34"});
      for (InstructionSet set : InstructionSetsToTest())
        EXPECT_EQ(DecodeWith(set, text), expected) << NameOf(set) << ", length " << length;
    }
  }
}

// Lines at every offset of the line scan's 64-byte blocks: a line that straddles two blocks, a
// word whose letters or blanks run over a block's end (longer than a block, too), lines long
// enough to need both blocks or a window of their own, and the text's end at every offset.
TEST(ScannerPaths, LinesAtEveryOffsetOfABlock) {
  const std::string payload = std::string(kReference);
  const std::vector<std::string> lines = {
      "12:34 UTC BRX1 " + payload,
      "1 2 : 3 5   U  T  C  B R X 1 4 3 CC 40 80 5A 12 30 01 86 A0 7F 00",
      "12:36 U" + std::string(70, ' ') + "TC" + " B" + std::string(66, ' ') + "RX1" + payload,
      "12:37 UTC" + std::string(40, ' ') + "brx1" + payload,  // 77 bytes: both blocks
      "BRX1 " + payload + " 5",
      "12:38 utc brx1" + std::string(100, ' ') + payload,  // past both blocks from most offsets
      "",
      "UT\nC BRX1" + payload,
      "\xC3\xA9 BRX1" + payload,
  };
  std::size_t frames = 0;
  for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
    std::string body;
    for (const std::string& line : lines) body += line + lineEnd;
    for (std::size_t offset = 0; offset < 130; ++offset) {
      const std::string text = std::string(offset, 'x') + lineEnd + body + body;
      for (std::size_t end : {text.size(), text.size() - 1, text.size() - 20}) {
        const std::string_view cut(text.data(), end);
        const auto plain = DecodeWith(InstructionSet::kNone, cut);
        frames += plain.size();
        for (InstructionSet set : InstructionSetsToTest())
          ASSERT_EQ(DecodeWith(set, cut), plain)
              << NameOf(set) << ", offset " << offset << ", end " << end;
      }
    }
  }
  EXPECT_GT(frames, 5000u);
}

TEST(ScannerStreaming, ByteByByteMatchesOnARandomLog) {
  std::mt19937 rng(7);
  const char* pieces[] = {"BRX1 ", "43CC",       " ",    "12:34",    "UTC",
                          "\r\n",  "\n",         "\r",   "\xC3\xA9", "\xE2\x82",
                          "\xFF",  "0186A07F00", "brx1", "5A1230",   "u t c"};
  std::string text;
  for (int i = 0; i < 4000; ++i) text += pieces[rng() % std::size(pieces)];
  std::vector<std::size_t> cuts;
  for (std::size_t i = 1; i < text.size(); ++i) cuts.push_back(i);
  const auto whole = DecodeWhole(text);
  for (InstructionSet set : InstructionSetsToTest())
    EXPECT_EQ(DecodeInChunks(text, cuts, set), whole) << NameOf(set);
}

}  // namespace
}  // namespace brx1
