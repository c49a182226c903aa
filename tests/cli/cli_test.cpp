// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The command-line decoder driven as a user's shell would drive it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/support/decoder_run.h"

namespace {

namespace fs = std::filesystem;

using brx1::testing_support::CliResult;
using brx1::testing_support::ReadFile;

// A path as one shell word.
std::string Quoted(const fs::path& path) {
  // One word for the shell. The tests' paths have no single quote in them.
  std::string word = "'";
  word += path.string();
  word += "'";
  return word;
}

class DecodeCli : public brx1::testing_support::DecoderRunTest {
 protected:
  // Runs the decoder with `arguments` (shell words) and `input` on standard input.
  CliResult run(const std::string& arguments, const std::string& input = "") {
    // The input goes to a file named "stdin" in the test directory, and that file becomes the
    // decoder's standard input.
    return runWithInputFile(arguments, write("stdin", input));
  }
};

// Sixteen columns: frame, time, payload, thirteen decoded fields and valid. The JSON test checks
// the same count of keys.
constexpr const char* kHeader =
    "frame,time,payload,Satellite Mode,Cause SAFE Mode,Battery Voltage [V],Battery Current "
    "[mA],Battery Temp [C],RSSI,tx times,reboots,rx commands,overcurr outbreak,OBC timer,MOBC "
    "Curr [mA],valid\n";

TEST_F(DecodeCli, WritesCsvByDefault) {
  // CRLF line ends, and a spaced beacon that must be joined. The second line has no stamp and
  // takes the 12:34 of the line before. Its byte FF in place of 80 and its G instead of a digit
  // still give the fields that can be read: an empty temperature and valid 0.
  const CliResult r = run(
      "",
      "12:34 UTC BRX1 43 CC 40 80 5A 1 2 3 0 0186A0 7F 00\r\nBRX1 43CC40FF5A12300186A07F0G\r\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            std::string(kHeader) +
                "1,12:34,43CC40805A12300186A07F00,3,2,8,1007.872,24.88349445688675,90,1,2,"
                "3,0,100000,127,1\n"
                "2,12:34,43CC40FF5A12300186A07F0G,3,2,8,1007.872,,90,1,2,3,0,100000,127,0\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(DecodeCli, QuotesCsvFieldsThatNeedIt) {
  // The text before "UTC" is taken as the time and the payload runs to the end of the line, so
  // both hold a comma and a quote. They come out quoted with the inner quote doubled. "-" names
  // standard input.
  const CliResult r = run("-", "1,\"34UTC BRX1 43CC40805A12300186A07F,\"\n");
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("\n1,\"1,\"\"34\",\"43CC40805A12300186A07F,\"\"\","), std::string::npos)
      << r.out;
}

TEST_F(DecodeCli, WritesOneJsonObjectPerFrame) {
  const fs::path log = write("log.txt",
                             "x\xFF:34UTC BRX1 43CC40805A12300186A07F00\n"
                             "BRX1 43CC40FF5A12300186A07F0\xC3\xA9\n");
  const CliResult r = run("--format jsonl " + Quoted(log));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  std::vector<nlohmann::ordered_json> records;
  while (std::getline(lines, line)) records.push_back(nlohmann::ordered_json::parse(line));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["frame"], 1);
  // The time is upper-cased as well: the "x" becomes "X".
  EXPECT_EQ(records[0]["time"], "X\xEF\xBF\xBD:34");  // the invalid byte as U+FFFD
  EXPECT_EQ(records[0]["Battery Temp [C]"], 24.88349445688675);
  EXPECT_EQ(records[0]["OBC timer"], 100000);
  EXPECT_EQ(records[0]["valid"], true);
  EXPECT_TRUE(records[1]["Battery Temp [C]"].is_null());
  EXPECT_EQ(records[1]["payload"], "43CC40FF5A12300186A07F0\xC3\xA9");
  EXPECT_EQ(records[1]["valid"], false);
  std::vector<std::string> keys;
  for (const auto& item : records[0].items()) keys.push_back(item.key());
  EXPECT_EQ(keys.front(), "frame");
  EXPECT_EQ(keys.back(), "valid");
  EXPECT_EQ(keys.size(), 16u);
}

TEST_F(DecodeCli, WritesReadableTextBlocks) {
  // 59 in the first byte gives mode 25, a value with no name, so the number is printed.
  const CliResult r = run("--format text", "12:34 UTC BRX1 59CC40805A12300186A07F00\n");
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("Frame 1  12:34 UTC  BRX1 59CC40805A12300186A07F00\n"), std::string::npos);
  EXPECT_NE(r.out.find("Satellite Mode     25\n"), std::string::npos) << r.out;  // no word: number
  EXPECT_NE(r.out.find("Cause SAFE Mode    low temp\n"), std::string::npos);
  EXPECT_NE(r.out.find("Battery Current    1007.87 mA\n"), std::string::npos);
  // 100000 is shown as 13:53:20, which is 50000 s: two counts a second.
  EXPECT_NE(r.out.find("OBC timer          100000 (0d 13:53:20)\n"), std::string::npos);
}

// With a pass date the text format gives each frame its full time, rolling over at midnight;
// a frame without a stamp still has none.
TEST_F(DecodeCli, TextShowsFullTimesOnThePassDate) {
  const std::string log =
      "BRX1 59CC40805A12300186A07F00\n"
      "23:59 UTC BRX1 59CC40805A12300186A07F01\n"
      "00:01 UTC BRX1 59CC40805A12300186A07F02\n";
  // 23:59 stays on the 31st and 00:01 rolls over to 2027-01-01. The first frame has no stamp and
  // gets no date.
  const CliResult r = run("--format text --date 2026-12-31", log);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Frame 1  BRX1 59CC40805A12300186A07F00\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Frame 2  2026-12-31 23:59 UTC  BRX1 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Frame 3  2027-01-01 00:01 UTC  BRX1 "), std::string::npos) << r.out;
  // CSV keeps its columns.
  EXPECT_EQ(run("--date 2026-12-31", log).out, run("", log).out);
}

// The pass scan writes every beacon of a line, with the frames' flags; the line scan's records
// do not change.
TEST_F(DecodeCli, PassScanWritesFlags) {
  // One line with a decoder timestamp, a marker damaged to "<..>RX1" and the same payload again.
  // The pass scan reports both beacons, the second flagged as a repeat.
  const std::string pass =
      "RX (2025-03-14 12:48Z): <..>RX1 43CC40805A12300186A07F00 BRX1 "
      "43CC40805A12300186A07F00 EEE\n";
  CliResult r = run("--scan pass", pass);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The header starts with the line scan's columns, less the newline, and then gains ",flags".
  EXPECT_EQ(r.out.substr(0, std::string(kHeader).size() - 1) + "\n",
            std::string(kHeader).substr(0, std::string(kHeader).size() - 1) + "\n");
  EXPECT_NE(r.out.find(",valid,flags\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n1,12:48,43CC40805A12300186A07F00,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(",127,1,marker-damaged;decoder-time\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(",127,1,decoder-time;repeat\n"), std::string::npos) << r.out;
  r = run("--scan pass --format jsonl", pass);
  EXPECT_NE(r.out.find("\"valid\":true,\"flags\":[\"marker-damaged\",\"decoder-time\"]}"),
            std::string::npos)
      << r.out;
  r = run("--scan pass --format text", pass);  // the decoder's date is shown
  EXPECT_NE(r.out.find("Frame 2  2025-03-14 12:48 UTC  BRX1 43CC40805A12300186A07F00  "
                       "[decoder-time;repeat]\n"),
            std::string::npos)
      << r.out;
  // A plain line: the same frame in both scans, an empty flags field in the pass scan.
  r = run("--scan pass", "BRX1 43CC40805A12300186A07F00\n");
  EXPECT_NE(r.out.find(",127,1,\n"), std::string::npos) << r.out;
  // The line scan finds none of these beacons and writes only the header.
  EXPECT_EQ(run("", pass).out, kHeader);  // the line scan finds none of them
  // "both" is not a scan mode, so the exit is a usage error.
  EXPECT_EQ(run("--scan both").exitCode, 2);
}

TEST_F(DecodeCli, DecodesTheBundledSample) {
  const CliResult r = run(Quoted(BRX1_SAMPLE_LOG));
  ASSERT_EQ(r.exitCode, 0);
  // Seven newlines: the header and the six frames of the bundled log.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 7);  // header and six frames
}

TEST_F(DecodeCli, ReportsErrorsWithTheirExitCodes) {
  // Exit code 1 for files that cannot be read, 2 for bad usage. Each case must leave standard
  // output empty.
  const struct {
    std::string arguments;
    int exitCode;
    const char* errorText;
  } cases[] = {
      {Quoted(dir_ / "missing.log"), 1, "missing.log': No such file or directory"},
      {Quoted(dir_), 1, "Is a directory"},
      {"--format xml", 2, "unknown format 'xml'"},
      {"--bogus", 2, "Usage:"},
      {"a b", 2, "more than one FILE"},
      {"--follow", 2, "--follow needs a FILE"},
      {"-f -", 2, "--follow needs a FILE"},
      {"--date 2026-02-30", 2, "'2026-02-30' is not a date (YYYY-MM-DD)"},
      {"--format", 2, "Missing value after '--format'"},
      {"--follow=yes log", 2, "Unexpected value after '--follow'"},
      {"-fx log", 2, "Unknown option 'x'"},
  };
  for (const auto& c : cases) {
    const CliResult r = run(c.arguments);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments;
    EXPECT_EQ(r.out, "") << c.arguments;
    EXPECT_NE(r.err.find(c.errorText), std::string::npos) << c.arguments << ": " << r.err;
  }
}

TEST_F(DecodeCli, ReportsAnOutputThatCannotBeWritten) {
  const fs::path log = write("log.txt", "BRX1 43CC40805A12300186A07F00\n");
  // /dev/full makes each write fail with ENOSPC. Standard error goes to a file so that the message
  // can be checked.
  const std::string command = std::string("'") + BRX1_DECODE + "' " + Quoted(log) +
                              " > /dev/full 2> " + Quoted(dir_ / "err");
  const int status = std::system(command.c_str());
  // -1 stands for a decoder killed by a signal instead of exiting.
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  EXPECT_NE(ReadFile(dir_ / "err").find("cannot write standard output: No space left on device"),
            std::string::npos);
}

TEST_F(DecodeCli, TakesOptionsInEitherSpellingAndPlace) {
  const std::string log = "BRX1 43CC40805A12300186A07F00\n";
  const std::string jsonl = run("--format jsonl", log).out;
  ASSERT_NE(jsonl.find("\"frame\":1"), std::string::npos);
  const fs::path file = write("-log", log);
  // An "=" value, a later --format winning over an earlier one, an option after "-", and "--" so
  // that the file "-log" counts as a file and not as options. Each must give the same JSON lines.
  for (const std::string& arguments :
       {std::string("--format=jsonl"), std::string("--format=csv --format jsonl"),
        std::string("- --format jsonl"), "--format jsonl -- " + Quoted(file)}) {
    const CliResult r = run(arguments, log);
    EXPECT_EQ(r.exitCode, 0) << arguments << ": " << r.err;
    EXPECT_EQ(r.out, jsonl) << arguments;
  }
}

TEST_F(DecodeCli, AnswersHelpAndVersion) {
  EXPECT_EQ(run("--version").out, "brx1-decode 1.0\n");
  for (const char* option : {"--help", "--help-all"}) {
    // Input is supplied, but help must not decode it.
    const CliResult help = run(option, "BRX1 43CC40805A12300186A07F00\n");
    EXPECT_EQ(help.exitCode, 0) << option;
    EXPECT_NE(help.out.find("--format"), std::string::npos) << option;
    EXPECT_EQ(help.out.find("43CC"), std::string::npos) << option;  // help, not a decode
  }
}

TEST_F(DecodeCli, SurvivesBinaryInput) {
  std::string noise;
  std::uint32_t x = 12345;
  // A linear congruential generator with a fixed seed, 300000 bytes from the top byte of each
  // state, so the binary input is the same each run. The beacon after it must still be found.
  for (int i = 0; i < 300000; ++i) {
    x = x * 1103515245u + 12345u;
    noise.push_back(static_cast<char>(x >> 24));
  }
  noise += "\nBRX1 43CC40805A12300186A07F00";
  const CliResult r = run("--format jsonl", noise);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("\"payload\":\"43CC40805A12300186A07F00\""), std::string::npos);
}

}  // namespace
