// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The pass session: appended text gives the frames a whole parse of the same bytes gives, however
// the appends cut it; edits and loads parse the whole text; the signals say which.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>
#include <string>
#include <vector>

#include "decode/beacon_scanner.h"
#include "session/pass_session.h"
#include "session_check.h"

namespace brx1 {
namespace {

using testing::FramesOf;
using testing::FrameSummary;

std::vector<FrameSummary> WholeParse(const std::string& text, ScanMode mode) {
  TelemetryTables tables;
  DecodeInputText(text, tables, mode);
  return FramesOf(tables);
}

// Texts whose frames depend on what comes after a cut: a line lengthened past 24 characters, a
// CR LF cut between appends, a character cut in its bytes, a time stamp on a line of its own,
// repeats that only the pass scan flags, and a last line without its end.
const std::vector<std::string> kTexts = {
    "12:34 UTC BRX1 43CC40805A12300186A07F00\r\nBRX1 43CC40805A12300186A07F00\r\n",
    "BRX1 43CC40805A12300186A07F00\nBRX1 43CC40805A12300186A07F00X\n12:35UTC\nBRX1 "
    "44CC40805A12300186A07F00",
    "12:36 UTC\rBRX1 45CC40805A12300186A07F\xC3\xA9\r\rBRX1 45CC40805A12300186A07F00\r",
    "\xEF\xBB\xBF"
    "12:34 UTC BRX1 43CC40805A12300186A07F00 BRX1 43CC40805A12300186A07F00 RX1 "
    "43CC40805A12300186A07F00\n12:34 UTC BRX1 43CC40805A12300186A07F00\n\xE2\x80\xA8\xFF",
    "2025-03-14 12:48:29: BRX1 43CC40805A12300186A07F00 BRX1 43CC40805A12300186A07F00",
};

TEST(PassSession, AppendsGiveTheFramesOfAWholeParseWhereverTheyAreCut) {
  for (const ScanMode mode : {ScanMode::Line, ScanMode::Pass}) {
    for (const std::string& text : kTexts) {
      const std::vector<FrameSummary> whole = WholeParse(text, mode);
      // Every cut into two appends, and the text byte by byte.
      for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        TelemetryTables tables;
        PassSession session(tables);
        session.setScanMode(mode);
        session.appendLiveText(QByteArrayView(text.data(), static_cast<qsizetype>(cut)));
        session.appendLiveText(
            QByteArrayView(text.data() + cut, static_cast<qsizetype>(text.size() - cut)));
        ASSERT_EQ(FramesOf(tables), whole) << "cut at " << cut << " of: " << text;
      }
      TelemetryTables tables;
      PassSession session(tables);
      session.setScanMode(mode);
      for (const char byte : text) session.appendLiveText(QByteArrayView(&byte, 1));
      EXPECT_EQ(FramesOf(tables), whole) << text;
      EXPECT_EQ(session.text().toStdString(), text);
    }
  }
}

TEST(PassSession, AppendsAfterALoadOrAnEditGoOnFromTheirText) {
  TelemetryTables tables;
  PassSession session(tables);
  session.setScanMode(ScanMode::Pass);
  const std::string first = "12:34 UTC BRX1 43CC40805A12300186A07F00\nBRX1 43CC";
  session.setText(QByteArray::fromStdString(first));
  session.edit(0, 0, "CQ\n");
  session.appendLiveText("40805A12300186A07F00\n12:34 UTC BRX1 43CC40805A12300186A07F00\n");
  const std::string all = "CQ\n" + first +
                          "40805A12300186A07F00\n12:34 UTC BRX1 "
                          "43CC40805A12300186A07F00\n";
  EXPECT_EQ(session.text().toStdString(), all);
  EXPECT_EQ(FramesOf(tables), WholeParse(all, ScanMode::Pass));
  ASSERT_EQ(tables.FrameCount, 3);
  EXPECT_EQ(tables.FrameTable[3].Flags() & kRepeat, kRepeat);
}

// A load parses on a worker into a table of its own, in pieces cut at line ends; the session that
// adopts it holds what setText gives, and goes on from it as after setText. The long text, of CR LF
// lines, is parsed in two pieces.
TEST(PassSession, AdoptedParseIsTheParseOfSetText) {
  std::string longText;
  while (longText.size() < (std::size_t{5} << 20))
    longText += "12:34 UTC BRX1 43CC40805A12300186A07F00\r\nnoise BRX1 44CC\r\n";
  std::vector<std::string> texts = kTexts;
  texts.push_back(longText);
  for (const ScanMode mode : {ScanMode::Line, ScanMode::Pass}) {
    for (const std::string& text : texts) {
      const QByteArray bytes = QByteArray::fromStdString(text);
      TelemetryTables expected;
      PassSession reference(expected);
      reference.setScanMode(mode);
      reference.setText(bytes);
      reference.appendLiveText("BRX1 43CC40805A12300186A07F00\n");

      ParsedText parsed;
      parsed.mode = mode;
      std::vector<qint64> pieces;
      ASSERT_TRUE(ParseWhole(bytes, mode, parsed.tables, parsed.scan, [&](qint64 done) {
        pieces.push_back(done);
        return true;
      }));
      EXPECT_EQ(pieces.back(), bytes.size());
      TelemetryTables tables;
      PassSession session(tables);
      session.setScanMode(mode);
      session.setText("BRX1 45CC40805A12300186A07F00\nBRX1 45CC40805A12300186A07F00\n");
      QSignalSpy resets(&session, &PassSession::reset);
      session.adoptLoaded(bytes, std::move(parsed));
      EXPECT_EQ(resets.count(), 1);
      EXPECT_EQ(session.text(), bytes);
      session.appendLiveText("BRX1 43CC40805A12300186A07F00\n");
      EXPECT_EQ(FramesOf(tables), FramesOf(expected)) << text.substr(0, 80);
    }
  }
}

TEST(PassSession, AParseThatIsToldToStopStopsBetweenPieces) {
  std::string text;
  while (text.size() < (std::size_t{12} << 20)) text += "12:34 UTC BRX1 43CC40805A12300186A07F00\n";
  ParsedText parsed;
  int asked = 0;
  EXPECT_FALSE(ParseWhole(QByteArray::fromStdString(text), ScanMode::Line, parsed.tables,
                          parsed.scan, [&](qint64) { return ++asked < 2; }));
  EXPECT_EQ(asked, 2);
  EXPECT_LT(parsed.tables.FrameCount, static_cast<int>(text.size() / 40));
}

// A parse made in the other scan mode is not taken: the session parses the bytes in its own.
TEST(PassSession, AdoptingAParseOfAnotherModeParsesAgain) {
  const QByteArray bytes = "12:34 UTC BRX1 43CC40805A12300186A07F00 BRX1 43CC40805A12300186A07F00";
  ParsedText parsed;
  parsed.mode = ScanMode::Line;
  ParseWhole(bytes, ScanMode::Line, parsed.tables, parsed.scan);
  TelemetryTables tables;
  PassSession session(tables);
  session.setScanMode(ScanMode::Pass);
  session.adoptLoaded(bytes, std::move(parsed));
  EXPECT_EQ(FramesOf(tables), WholeParse(bytes.toStdString(), ScanMode::Pass));
}

TEST(PassSession, SignalsTellWholeParsesFromAppends) {
  TelemetryTables tables;
  PassSession session(tables);
  QSignalSpy resets(&session, &PassSession::reset);
  QSignalSpy appended(&session, &PassSession::framesAppended);
  QSignalSpy text(&session, &PassSession::textAppended);

  session.setText("BRX1 43CC40805A12300186A07F00\n");
  EXPECT_EQ(resets.size(), 1);
  // A frame on a line that has not ended is written again when the line goes on, so the frames
  // from the start of that line are the ones that changed.
  session.appendLiveText("BRX1 44CC40805A12300186A07F00");
  session.appendLiveText("\nBRX1 45CC");
  ASSERT_EQ(appended.size(), 2);
  EXPECT_EQ(appended[0][0].toInt(), 2);
  EXPECT_EQ(appended[1][0].toInt(), 2);
  EXPECT_EQ(tables.FrameCount, 2);
  EXPECT_EQ(resets.size(), 1);

  // A log read anew starts a line of its own.
  session.startNewLine();
  session.appendLiveText("40805A12300186A07F00\n");
  EXPECT_EQ(text.back()[0].toByteArray(), QByteArray("\n40805A12300186A07F00\n"));
  EXPECT_EQ(tables.FrameCount, 2);

  session.edit(0, 5, "");  // the first frame loses its marker
  EXPECT_EQ(resets.size(), 2);
  EXPECT_EQ(tables.FrameCount, 1);
  session.setScanMode(ScanMode::Pass);
  EXPECT_EQ(resets.size(), 3);
}

TEST(PassSession, MarkerTallyFollowsEditsAppendsAndTheScanMode) {
  TelemetryTables tables;
  PassSession session(tables);
  session.setText("BRX1 43CC40805A12300186A07F00\nBRX1 43CC40805A12300186A07F0\n");
  ASSERT_EQ(session.markerTally().rejected.size(), 1u);
  EXPECT_EQ(session.markerTally().rejected[0].line, 2);
  // An appended line that is a digit long; then the user mends the short one.
  session.appendLiveText("BRX1 43CC40805A12300186A07F000\n");
  EXPECT_EQ(session.markerTally().markers, 3u);
  ASSERT_EQ(session.markerTally().rejected.size(), 2u);
  EXPECT_EQ(session.markerTally().rejected[1].line, 3);
  session.edit(57, 0, "0");
  ASSERT_EQ(session.markerTally().rejected.size(), 1u);
  EXPECT_EQ(session.markerTally().rejected[0].line, 3);
  // The pass scan reads the long line's first 24 digits as a frame only when a word ends there.
  session.setScanMode(ScanMode::Pass);
  EXPECT_EQ(session.markerTally().rejected.size(), 1u);
  EXPECT_EQ(session.markerTally().markers, 3u);
}

// The tally the session brings up to date from the lines that did not change equals a whole tally
// of its text, after appends (a CR LF cut between them, a line lengthened), the user's edits
// anywhere, and changes that pile up between two asks.
TEST(PassSession, MarkerTallyGoneOnEqualsAWholeTally) {
  const std::string good = "BRX1 43CC40805A12300186A07F00";
  const std::string shortLine = "BRX1 43CC40805A12300186A07F0";
  struct Step {
    enum { Append, Edit, Ask } kind;
    qsizetype at = 0;
    qsizetype removed = 0;
    std::string bytes;
  };
  const std::vector<Step> steps = {
      {Step::Append, 0, 0, good + "\r\n" + shortLine + "\r"},
      {Step::Ask, 0, 0, {}},
      {Step::Append, 0, 0, "\n" + shortLine},  // the CR LF cut, the last line unended
      {Step::Ask, 0, 0, {}},
      {Step::Append, 0, 0, "0\n"},  // the short line mended by the rest of it
      {Step::Ask, 0, 0, {}},
      {Step::Edit, 2, 0, "\n"},  // the user breaks the first line
      {Step::Edit, 40, 3, ""},   // and cuts into the second before the tally is asked for
      {Step::Ask, 0, 0, {}},
      {Step::Edit, 0, 0, shortLine + "\n"},
      {Step::Ask, 0, 0, {}},
  };
  for (const ScanMode mode : {ScanMode::Line, ScanMode::Pass}) {
    TelemetryTables tables;
    PassSession session(tables);
    session.setScanMode(mode);
    for (const Step& step : steps) {
      if (step.kind == Step::Append)
        session.appendLiveText(QByteArray::fromStdString(step.bytes));
      else if (step.kind == Step::Edit)
        session.edit(step.at, step.removed, QByteArray::fromStdString(step.bytes));
      else
        EXPECT_EQ(session.markerTally(), TallyMarkers(session.text().toStdString(), mode))
            << session.text().toStdString();
    }
  }
}

// A loader's tally, made in pieces of some MiB between which it may be cancelled, is the whole
// tally; an adopted one is the session's until the text changes.
TEST(PassSession, LoadersTallyInPiecesIsTheWholeTally) {
  QByteArray log;
  for (int n = 0; log.size() < (9 << 20); ++n)
    log += n % 5 == 0 ? "BRX1 43CC40805A12300186A07F0\r\n" : "BRX1 43CC40805A12300186A07F00\n";
  for (const ScanMode mode : {ScanMode::Line, ScanMode::Pass}) {
    std::vector<qint64> asked;
    const std::optional<MarkerTally> tally = TallyWhole(log, mode, [&asked](qint64 done) {
      asked.push_back(done);
      return true;
    });
    ASSERT_TRUE(tally.has_value());
    EXPECT_EQ(*tally, TallyMarkers(log.toStdString(), mode));
    EXPECT_GE(asked.size(), 3u);
    EXPECT_EQ(asked.back(), log.size());
    EXPECT_FALSE(TallyWhole(log, mode, [](qint64) { return false; }).has_value());

    TelemetryTables tables;
    PassSession session(tables);
    session.setScanMode(mode);
    ParsedText parsed;
    parsed.mode = mode;
    ParseWhole(log, mode, parsed.tables, parsed.scan);
    // Not this text's tally: shows that it is taken as it is, not made again.
    const MarkerTally handed = TallyMarkers("BRX1 1\n", mode);
    parsed.tally = handed;
    session.adoptLoaded(log, std::move(parsed));
    EXPECT_EQ(session.markerTally(), handed);
  }
}

// A log adopted without a tally is tallied on a thread of the session's own: asked for, the
// tally waits for it; a change of the text, or the viewed bytes' keeper taking them back, waits
// first, so the thread never reads bytes that changed; a session may go while it works.
TEST(PassSession, AdoptedLogIsTalliedOffTheCallersThread) {
  QByteArray log;
  for (int n = 0; log.size() < (6 << 20); ++n)
    log +=
        n % 7 == 0 ? "BRX1 43CC40805A12300186A07F0\n" : "12:34 UTC BRX1 43CC40805A12300186A07F00\n";
  const auto adopt = [&log](PassSession& session, const QByteArray& bytes) {
    ParsedText parsed;
    parsed.mode = session.scanMode();
    ParseWhole(bytes, parsed.mode, parsed.tables, parsed.scan);
    session.adoptLoaded(bytes, std::move(parsed));
  };
  for (const ScanMode mode : {ScanMode::Line, ScanMode::Pass}) {
    SCOPED_TRACE(mode == ScanMode::Line ? "line scan" : "pass scan");
    const MarkerTally whole = TallyMarkers(log.toStdString(), mode);
    TelemetryTables tables;
    {
      PassSession session(tables);
      session.setScanMode(mode);
      QSignalSpy done(&session, &PassSession::markerTallyDone);
      adopt(session, log);
      ASSERT_TRUE(done.wait(20000));
      EXPECT_TRUE(session.markerTallyReady());
      EXPECT_EQ(session.markerTally(), whole);
      EXPECT_FALSE(session.markerLines(1, 8).empty());
    }
    {
      // Bytes viewed in another's buffer, which changes once the session has taken them back.
      std::string buffer = log.toStdString();
      PassSession session(tables);
      session.setScanMode(mode);
      adopt(session, QByteArray::fromRawData(buffer.data(), static_cast<qsizetype>(buffer.size())));
      session.keepOwnText();
      std::fill(buffer.begin(), buffer.end(), 'X');
      session.edit(0, 0, "BRX1 43CC40805A12300186A07F00\n");
      EXPECT_EQ(session.markerTally(), TallyMarkers(session.text().toStdString(), mode));
    }
    {
      PassSession session(tables);  // goes while its tally is at work
      session.setScanMode(mode);
      adopt(session, log);
    }
  }
}

TEST(PassSession, PassDateIsTheChosenOneElseTodayAsTheFirstFrameCame) {
  TelemetryTables tables;
  PassSession session(tables);
  UtcDate today = ParseUtcDate("2026-12-13").value();
  session.setToday([&today] { return today; });
  session.setText("12:34 UTC BRX1 43CC40805A12300186A07F00\n");
  today = ParseUtcDate("2026-12-14").value();  // the pass goes on past midnight
  session.appendLiveText("00:01 UTC BRX1 44CC40805A12300186A07F00\n");
  EXPECT_EQ(session.passDate(), ParseUtcDate("2026-12-13").value());
  ASSERT_EQ(session.fullTimes().size(), 2u);
  EXPECT_TRUE(session.fullTimes()[1].has_value());

  QSignalSpy changed(&session, &PassSession::passDateChanged);
  session.setPassDate(ParseUtcDate("2026-01-02").value());
  EXPECT_EQ(changed.size(), 1);
  EXPECT_TRUE(session.passDateChosen());
  const UtcTime expected = std::chrono::sys_days(ParseUtcDate("2026-01-02").value()) +
                           std::chrono::hours(12) + std::chrono::minutes(34);
  EXPECT_EQ(session.fullTimes()[0], expected);
}

}  // namespace
}  // namespace brx1
