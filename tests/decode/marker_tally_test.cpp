// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The lines that carry a marker but gave the scan no frame, and why.
#include "decode/marker_tally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/beacon_scanner.h"

namespace brx1 {
namespace {

// The installed sample's shape: eight marker lines, one a digit short, one with a stray letter.
constexpr std::string_view kSample =
    "CQ CQ DE TEST K\n"
    "12:34 UTC\n"
    "BRX1 43 CC 40 80 5A 1 2 3 0 0186A0 7F 00\n"
    "12:35 UTC brx1 43cc40805a12300186a07f00\n"
    "brx1 43 cc 40 80 5a 1230 0186a0 7f 0\n"
    "12:36 UTC BRX1 C3 CC 40 FF 5A 12 30 0186A0 7F 00 E\n"
    "5NN\n"
    "12:37 UTC BRX1 E5 D0 30 40 50 4 1 0 0 0186A3 80 00\n";

TEST(MarkerTally, LineScanNamesTheLinesWithAPayloadOfTheWrongLength) {
  const MarkerTally tally = TallyMarkers(kSample, ScanMode::Line);
  EXPECT_EQ(tally.markers, 5u);
  ASSERT_EQ(tally.rejected.size(), 2u);
  EXPECT_EQ(tally.rejected[0].line, 5);
  EXPECT_EQ(tally.rejected[1].line, 6);
  EXPECT_EQ(
      kSample.substr(tally.rejected[0].begin, tally.rejected[0].end - tally.rejected[0].begin),
      "brx1 43 cc 40 80 5a 1230 0186a0 7f 0");
  for (const RejectedLine& line : tally.rejected) {
    EXPECT_EQ(line.reason, RejectReason::WrongLength);
    EXPECT_EQ(RejectReasonText(line.reason), "wrong length");
  }
  // Every marker line is either a frame or rejected.
  EXPECT_EQ(tally.markers - tally.rejected.size(), CountFrames(kSample, ScanMode::Line));
}

TEST(MarkerTally, LinesEndAsTheScannerEndsThem) {
  // CR LF is one line end, a lone CR another; blanks inside the marker and a tab after it count
  // as the line scan counts them (a tab is a character, so that payload is 25 long).
  const std::string text =
      "B R X 1 43CC40805A12300186A07F00\r\n"
      "x\r"
      "BRX1\t43CC40805A12300186A07F00\n"
      "BRX1 43CC40805A12300186A07F0é";  // the é is one character: 24, taken
  const MarkerTally tally = TallyMarkers(text, ScanMode::Line);
  EXPECT_EQ(tally.markers, 3u);
  ASSERT_EQ(tally.rejected.size(), 1u);
  EXPECT_EQ(tally.rejected[0].line, 3);
  EXPECT_EQ(text.substr(tally.rejected[0].begin, 4), "BRX1");
  EXPECT_EQ(tally.markers - tally.rejected.size(), CountFrames(text, ScanMode::Line));
}

TEST(MarkerTally, PassScanCountsEveryMarkerAndNamesTheLinesThatLostOne) {
  const std::string whole =
      "12:34 UTC BRX1 43CC40805A12300186A07F00 BRX1 43CC40805A123G0186A07F00 "
      "RX1 43CC40805A12300186A07F01\n"                               // 3 markers, 2 frames
      "BRX1 43CC40805A12300186A07F00 BRX1 43CC40805A12300186A07F\n"  // 2 markers, 1 frame
      "BRX1 43CC40805A12300186A07F00\n";                             // taken
  const MarkerTally tally = TallyMarkers(whole, ScanMode::Pass);
  EXPECT_EQ(tally.markers, 6u);
  ASSERT_EQ(tally.rejected.size(), 2u);
  EXPECT_EQ(tally.rejected[0].line, 1);
  EXPECT_EQ(tally.rejected[0].reason, RejectReason::NotHex);
  EXPECT_EQ(tally.rejected[0].markers, 3);
  EXPECT_EQ(tally.rejected[0].frames, 2);
  EXPECT_EQ(RejectReasonText(tally.rejected[0].reason), "not hex");
  EXPECT_EQ(tally.rejected[1].line, 2);
  EXPECT_EQ(tally.rejected[1].reason, RejectReason::WrongLength);
  EXPECT_EQ(CountFrames(whole, ScanMode::Pass), 4u);
}

TEST(MarkerTally, TextWithoutMarkersHasNothingToTell) {
  for (std::string_view text : {"", "\n\r\n", "XXXX\nno beacon here\n", "RX1 in the line scan\n"}) {
    const MarkerTally tally = TallyMarkers(text, ScanMode::Line);
    EXPECT_EQ(tally.markers, 0u) << text;
    EXPECT_TRUE(tally.rejected.empty()) << text;
  }
}

TEST(MarkerTally, CountFramesTellsWhenOnlyThePassScanFindsFrames) {
  const std::string pass =
      "BRX1 43CC40805A12300186A07F00 BRX1 43CC40805A12300186A07F00 BRX1 43CC40805A12300186A07F00\n";
  EXPECT_EQ(CountFrames(pass, ScanMode::Line), 0u);
  EXPECT_EQ(CountFrames(pass, ScanMode::Pass), 3u);
}

// A big log: marker lines, a short one every seventh line, long enough for several resumes.
std::string BigLog() {
  std::string log;
  for (int n = 0; n < 6000; ++n)
    log += n % 7 == 3 ? "12:34 UTC BRX1 43CC40805A12300186A07F0\r\n"
                      : "12:34 UTC BRX1 43CC40805A12300186A07F00\r\n";
  return log;
}

// A changed text tallied on from the old tally equals a whole tally of the new text, line numbers,
// byte offsets and resumes included, whichever line end the change touches.
TEST(MarkerTally, TallyGoneOnAfterAChangeEqualsAWholeTally) {
  const std::string rejected = "BRX1 43CC40805A12300186A07F0";
  const std::string big = BigLog();
  struct Change {
    std::string text;
    std::size_t at;
    std::size_t removed;
    std::string inserted;
  };
  const std::vector<Change> changes = {
      {"BRX1 43CC40805A12300186A07F00\n" + rejected, 58, 0, "0"},   // a key at the end
      {"BRX1 43CC40805A12300186A07F00\n", 30, 0, rejected + "\n"},  // a line appended
      {rejected + "\r", 29, 0, "\n" + rejected},                    // an LF joins a CR
      {rejected + "\r\n" + rejected, 29, 1, ""},                    // CR LF becomes CR
      {rejected + "\n" + rejected + "\n", 28, 1, ""},               // two lines become one
      {rejected + "\n" + rejected, 0, 0, "x\r\n"},                  // a line before all
      {"", 0, 0, rejected},                                         // the first text
      {big, big.size() / 2, 3, "BRX1 \n"},                          // in the middle of a big log
      {big, big.size(), 0, rejected + "\r\n"},                      // at its end
      {big, 100, big.size() - 200, ""},                             // most of it taken away
  };
  for (const ScanMode mode : {ScanMode::Line, ScanMode::Pass})
    for (const Change& change : changes) {
      MarkerTally tally = TallyMarkers(change.text, mode);
      std::string changed = change.text;
      changed.replace(change.at, change.removed, change.inserted);
      TallyMarkersFrom(changed, mode, ResumeBefore(tally, changed, change.at), tally);
      const MarkerTally whole = TallyMarkers(changed, mode);
      EXPECT_EQ(tally.markers, whole.markers) << changed.substr(0, 80);
      EXPECT_EQ(tally.rejected, whole.rejected) << changed.substr(0, 80);
      EXPECT_EQ(tally, whole) << changed.substr(0, 80);
    }
}

// The lines a view shows, read from the tally's nearest place: the rejected ones are the tally's,
// the others gave a frame each (line scan) or some (pass scan).
TEST(MarkerTally, MarkerLinesOfAViewAreThoseOfTheTally) {
  const std::string big = BigLog();
  for (const ScanMode mode : {ScanMode::Line, ScanMode::Pass}) {
    const MarkerTally tally = TallyMarkers(big, mode);
    for (const int first : {1, 2, 2500, 5990}) {
      TallyResume from;
      for (const TallyResume& resume : tally.resumes)
        if (resume.line <= first) from = resume;
      const std::vector<MarkerLine> lines = MarkerLinesFrom(big, mode, from, first, 20);
      ASSERT_EQ(lines.size(), std::min(20, 6001 - first)) << first;
      for (std::size_t n = 0; n < lines.size(); ++n) {
        const MarkerLine& line = lines[n];
        EXPECT_EQ(line.line, first + static_cast<int>(n));
        const bool rejected = (line.line - 1) % 7 == 3;
        EXPECT_EQ(line.frames < line.markers, rejected) << line.line;
        if (rejected)
          EXPECT_EQ(line, tally.rejected[static_cast<std::size_t>((line.line - 1) / 7)]);
        else
          EXPECT_EQ(line.frames, 1) << line.line;
      }
    }
  }
  // A view past the text's end has no lines; a text without markers none either.
  EXPECT_TRUE(MarkerLinesFrom(big, ScanMode::Line, {}, 7000, 10).empty());
  EXPECT_TRUE(MarkerLinesFrom("a\nb\n", ScanMode::Pass, {}, 1, 10).empty());
}

TEST(MarkerTally, AChangeAtTheEndGoesOnFromTheLastLine) {
  const std::string big = BigLog();
  const MarkerTally tally = TallyMarkers(big, ScanMode::Line);
  EXPECT_EQ(tally.lastLine.offset, big.size());
  EXPECT_EQ(tally.lastLine.line, 6001);
  EXPECT_GT(tally.resumes.size(), 2u);
  // A key at the end, then a key in the middle: a resume at most 64 KiB before the change.
  std::string typed = big + "B";
  EXPECT_EQ(ResumeBefore(tally, typed, big.size()).offset, big.size());
  const TallyResume middle = ResumeBefore(tally, big, big.size() / 2);
  EXPECT_LT(middle.offset, big.size() / 2);
  EXPECT_GT(middle.offset + 65536, big.size() / 2);
}

}  // namespace
}  // namespace brx1
