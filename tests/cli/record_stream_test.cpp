// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The streaming loop writes rows in place into its own buffer; its output must be byte for byte
// what the writer's string path (appendFrame, row by row) gives, across many flushes, for every
// format and scan, and for the rows that take the field-by-field path.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "cli/decode_stream.h"
#include "decode/telemetry_tables.h"

namespace brx1 {
namespace {

// 1.5 MiB of log: plain beacons, bad digits, stamps that need quoting or repair, a whole pass
// on one line (flags in the pass scan), decoder time prefixes, CR LF and LF.
std::string MixedLog() {
  std::string log;
  std::uint32_t x = 2014;
  const char* digits = "0123456789ABCDEFabcdef";
  for (int line = 0; log.size() < (3u << 19); ++line) {
    x = x * 1103515245u + 12345u;
    std::string payload;
    for (int k = 0; k < 24; ++k) payload.push_back(digits[(x >> (k % 24)) % 22]);
    switch (line % 11) {
      case 0:
        log += std::to_string(10 + line % 14) + ":" + std::to_string(10 + line % 50) + " UTC\r\n";
        break;
      case 1:
        log += "BRX1 " + payload.substr(0, 23) + "G\n";  // not all digits
        break;
      case 2:
        log += "1\xc3\xa9,\"4 UTC BRX1 " + payload + "\n";  // a stamp that CSV quotes
        break;
      case 3:
        log += "BRX1 " + payload + " BRX1 " + payload + " RX1 " + payload + "\n";
        break;
      case 4:
        log += "2026-12-13 23:5" + std::to_string(line % 10) + ":00 BRX1 " + payload + "\n";
        break;
      case 5:
        log += "12:3\x1b UTC\n";  // a control character in the stamp
        break;
      default:
        log += "BRX1 " + payload + "\r\n";
    }
  }
  return log;
}

std::string ReadAll(int fd) {
  std::string text(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
  EXPECT_EQ(::pread(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  return text;
}

// The records the string path writes for the log, frame by frame.
std::string ByAppendFrame(const std::string& log, const RecordWriter& writer, ScanMode mode,
                          const UtcDate* passDate) {
  std::string out;
  writer.appendHeader(out);
  BeaconScanner scanner(mode);
  RepeatFinder repeats;
  std::optional<FrameClock> clock;
  if (passDate) clock.emplace(*passDate);
  std::uint64_t number = 0;
  scanner.scan(log, true, [&](ScannedFrame frame) {
    if (mode == ScanMode::Pass && repeats.repeats(frame.payload, frame.timeStamp))
      frame.flags |= kRepeat;
    const DecodedPayload decoded = DecodePayload(frame.payload);
    std::optional<UtcTime> decoderTime;
    if (frame.flags & kDecoderTime) decoderTime = UtcTime(std::chrono::seconds(frame.decoderTime));
    const std::optional<UtcTime> time =
        clock ? clock->next(frame.timeStamp, decoderTime) : decoderTime;
    RecordFrame record{.number = ++number,
                       .timeStamp = frame.timeStamp,
                       .payload = frame.payload,
                       .raw = decoded.raw,
                       .valid = decoded.valid,
                       .flags = frame.flags};
    if (time) record.fullTime = time->time_since_epoch().count();
    writer.appendFrame(out, record);
  });
  return out;
}

TEST(RecordStream, WritesWhatTheWritersStringPathWrites) {
  const std::string log = MixedLog();
  TelemetryTables tables;
  InitChannels(tables);
  for (const RecordFormat format : {RecordFormat::Csv, RecordFormat::JsonLines, RecordFormat::Text})
    for (const ScanMode mode : {ScanMode::Line, ScanMode::Pass})
      for (const bool withDate : {false, true}) {
        SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(format) << ", pass scan "
                                        << (mode == ScanMode::Pass) << ", date " << withDate);
        const RecordWriter writer(format, tables.ChannelTable, mode == ScanMode::Pass);
        const UtcDate passDate = ParseUtcDate("2026-12-13").value();
        const UtcDate* date = withDate ? &passDate : nullptr;
        const int out = ::memfd_create("records", MFD_CLOEXEC);
        ASSERT_GE(out, 0);
        {
          RecordStream stream(writer, out, false, mode);
          if (date) stream.setPassDate(*date);
          // Odd pieces, so that lines and characters are cut anywhere.
          for (std::size_t at = 0; at < log.size(); at += 4093)
            ASSERT_TRUE(stream.feed(std::string_view(log).substr(at, 4093)));
          ASSERT_TRUE(stream.finish());
        }
        const std::string expected = ByAppendFrame(log, writer, mode, date);
        ASSERT_GT(expected.size(), 2u << 20);  // flushed twice at least
        const std::string written = ReadAll(out);
        ::close(out);
        ASSERT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected);
      }
}

}  // namespace
}  // namespace brx1
