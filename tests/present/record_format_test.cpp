// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "present/record_format.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "decode/telemetry_tables.h"
#include "decode/utf8.h"

namespace brx1 {
namespace {

constexpr RecordFormat kFormats[] = {RecordFormat::Csv, RecordFormat::JsonLines,
                                     RecordFormat::Text};

const ChannelTableSlots& Channels() {
  static const ChannelTableSlots channels = [] {
    TelemetryTables tables;
    InitChannels(tables);
    return tables.ChannelTable;
  }();
  return channels;
}

// Pieces of time stamps and payloads: what decoders print, and everything that needs quoting,
// escaping or UTF-8 repair in one of the formats.
const std::vector<std::string> kTextPieces = {
    "12:34",
    "43CC40805A12300186A07F00",
    "0",
    "f",
    "G",
    " ",
    ",",
    "\"",
    "\\",
    "\r",
    "\n",
    "\t",
    std::string(1, '\0'),
    "\x1F",
    "\x7F",
    "\xC3\xA9",
    "\xE2\x82\xAC",
    "\xF0\x9F\x93\xA1",
    "\xEF\xBF\xBD",
    "\xFF",
    "\xC3",
    "\xE2\x82",
    "\xED\xA0\x80",
    "\xC0\xAF",
    "\xF4\x90\x80\x80",
};

std::string RandomText(std::mt19937& rng) {
  std::string text;
  for (int n = std::uniform_int_distribution<int>(0, 4)(rng); n > 0; --n)
    text += kTextPieces[std::uniform_int_distribution<std::size_t>(0, kTextPieces.size() - 1)(rng)];
  return text;
}

RawFields RandomRaw(std::mt19937& rng) {
  RawFields raw;
  for (int c = 0; c < kChannelsInUse; ++c) raw.set(c, static_cast<std::uint32_t>(rng()));
  return raw;
}

// A writer and its twin that renders every row field by field.
struct WriterPair {
  explicit WriterPair(RecordFormat format) : fast(format, Channels()), general(format, Channels()) {
    general.useGeneralPathOnly();
  }
  RecordWriter fast;
  RecordWriter general;
};

void ExpectSameRecord(const WriterPair& writers, const RecordFrame& frame) {
  std::string fast = "before ";
  std::string general = "before ";
  writers.fast.appendFrame(fast, frame);
  writers.general.appendFrame(general, frame);
  ASSERT_EQ(fast, general) << "format " << static_cast<int>(writers.fast.format()) << ", frame "
                           << frame.number;
}

TEST(RecordWriter, TablesGiveEveryByteOfEveryFieldAsTheGeneralWriterDoes) {
  std::mt19937 rng(7);
  for (RecordFormat format : kFormats) {
    const WriterPair writers(format);
    for (int c = 0; c < kChannelsInUse; ++c) {
      for (std::uint32_t b = 0; b < 256; ++b) {
        RecordFrame frame{.number = rng() % 2 ? rng() : std::uint64_t{rng()} << 32,
                          .timeStamp = rng() % 4 ? "12:34" : "",
                          .payload = "43CC40805A12300186A07F00",
                          .raw = RandomRaw(rng),
                          .valid = rng() % 2 == 0};
        frame.raw.set(c, b);
        ExpectSameRecord(writers, frame);
      }
    }
  }
}

TEST(RecordWriter, TimerTextMatchesTheGeneralWriter) {
  const WriterPair writers(RecordFormat::Text);
  constexpr int kTimer = 10;
  std::vector<std::uint32_t> ticks;
  // Every second of a day and the next day's first, with both roundings of a half second; the
  // largest counts the field holds.
  for (std::uint32_t t = 0; t <= 2 * 86400 + 3; ++t) ticks.push_back(t);
  for (std::uint32_t t = (1u << 24) - 200000; t < (1u << 24); t += 7) ticks.push_back(t);
  ticks.push_back((1u << 24) - 1);
  RecordFrame frame{
      .number = 1, .timeStamp = "12:34", .payload = "43CC40805A12300186A07F00", .raw = {}};
  for (std::uint32_t t : ticks) {
    frame.raw.set(kTimer, t);
    ExpectSameRecord(writers, frame);
  }
}

// Fields that share a slot: the mode and the cause of safe mode (each read from its own byte,
// which may differ outside a decoded payload), and the pairs of one-digit counters, for every
// pair of bytes, both validities, with and without a stamp and the flags' columns. Each such row
// is written in place, not handed to the general writer. Frame numbers count on through all of
// them, carries included.
TEST(RecordWriter, JoinedFieldsMatchTheGeneralWriterForEveryKey) {
  for (RecordFormat format : kFormats) {
    for (bool withFlags : {false, true}) {
      const RecordWriter fast(format, Channels(), withFlags);
      RecordWriter general(format, Channels(), withFlags);
      general.useGeneralPathOnly();
      std::vector<char> room;
      std::string expected;
      for (std::uint32_t b0 = 0; b0 < 256; ++b0) {
        for (std::uint32_t b1 = 0; b1 < 256; ++b1) {
          RecordFrame frame{.number = b0 * 256 + b1 + 1,
                            .timeStamp = b1 % 3 == 0 ? "" : "12:34",
                            .payload = "43CC40805A12300186A07F00",
                            .raw = {},
                            .valid = (b0 + b1) % 2 == 1};
          frame.raw.set(0, b0);
          frame.raw.set(1, b1);
          frame.raw.set(6, b0 & 0xF);
          frame.raw.set(7, b0 >> 4);
          frame.raw.set(8, b1 & 0xF);
          frame.raw.set(9, b1 >> 4);
          expected.clear();
          general.appendFrame(expected, frame);
          room.resize(fast.plainRowRoom(frame));
          const char* end = fast.writeFrame(room.data(), frame);
          ASSERT_NE(end, nullptr) << b0 << " " << b1;
          ASSERT_EQ(std::string_view(room.data(), end), expected)
              << "format " << static_cast<int>(format) << ", bytes " << b0 << " " << b1;
        }
      }
    }
  }
}

TEST(RecordWriter, RowsWithUnusualTextsMatchTheGeneralWriter) {
  std::mt19937 rng(11);
  for (RecordFormat format : kFormats) {
    const WriterPair writers(format);
    for (int n = 0; n < 3000; ++n) {
      const std::string stamp = RandomText(rng);
      const std::string payload = RandomText(rng);
      ExpectSameRecord(writers, {.number = static_cast<std::uint64_t>(n),
                                 .timeStamp = stamp,
                                 .payload = payload,
                                 .raw = RandomRaw(rng),
                                 .valid = rng() % 2 == 0});
    }
  }
}

TEST(AppendJsonString, EscapesAsTheJsonLibraryDoes) {
  std::vector<std::string> texts = {"", "12:34", "\xC0\xAF", "\xF4\x8F\xBF\xBF", "\xF4\x90"};
  for (int b = 0; b < 256; ++b) texts.push_back(std::string(1, static_cast<char>(b)) + "x");
  std::mt19937 rng(3);
  for (int n = 0; n < 2000; ++n) {
    std::string text = RandomText(rng);
    for (int k = std::uniform_int_distribution<int>(0, 6)(rng); k > 0; --k)
      text.push_back(static_cast<char>(rng()));
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    std::string escaped;
    AppendJsonString(escaped, text);
    EXPECT_EQ(escaped, nlohmann::json(ValidUtf8(text)).dump()) << nlohmann::json(escaped).dump();
  }
}

// A log can hold terminal controls; the text format is read on a terminal and must not obey them.
TEST(AppendVisibleText, WritesControlCharactersVisibly) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"12:34", "12:34"},
      {"\x1b[2J", "\\x1b[2J"},
      {"a\tb\x7f", "a\\x09b\\x7f"},
      {"\xC2\x9B"
       "31m",
       "\\u009b31m"},                            // C1 CSI
      {"\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},  // no-break space and é stay
      {"\x9B"
       "1",
       "\xEF\xBF\xBD"
       "1"},  // a lone byte: U+FFFD
  };
  for (const auto& c : cases) {
    std::string out;
    AppendVisibleText(out, c.text);
    EXPECT_EQ(out, c.shown) << c.text;
  }
  // In a record: the stamp and payload as shown, nothing raw.
  TelemetryTables tables;
  InitChannels(tables);
  const RecordWriter writer(RecordFormat::Text, tables.ChannelTable);
  std::string out;
  const DecodedPayload decoded = DecodePayload("43CC40805A12300186A07F\x1b[");
  writer.appendFrame(out, {.number = 1,
                           .timeStamp = "1\x1b]0;",
                           .payload = "43CC40805A12300186A07F\x1b[",
                           .raw = decoded.raw,
                           .valid = decoded.valid});
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_NE(out.find("Frame 1  1\\x1b]0; UTC  BRX1 43CC40805A12300186A07F\\x1b["),
            std::string::npos)
      << out;
}

// The text format puts the date before the time only when the frame's full time is known; the
// other formats keep their columns.
TEST(RecordWriter, TextHeadingShowsTheFullTimeWhenKnown) {
  TelemetryTables tables;
  InitChannels(tables);
  const DecodedPayload decoded = DecodePayload("43CC40805A12300186A07F00");
  RecordFrame frame{.number = 7,
                    .timeStamp = "00:39",
                    .payload = "43CC40805A12300186A07F00",
                    .raw = decoded.raw,
                    .valid = decoded.valid};
  const RecordWriter text(RecordFormat::Text, tables.ChannelTable);
  std::string out;
  text.appendFrame(out, frame);
  EXPECT_EQ(out.rfind("Frame 7  00:39 UTC  BRX1 ", 0), 0u) << out;

  frame.fullTime = 1797208740;  // 2026-12-14 00:39 UTC, from a decoder prefix
  out.clear();
  text.appendFrame(out, frame);
  EXPECT_EQ(out.rfind("Frame 7  2026-12-14 00:39 UTC  BRX1 43CC40805A12300186A07F00", 0), 0u)
      << out;

  for (const RecordFormat format : {RecordFormat::Csv, RecordFormat::JsonLines}) {
    const RecordWriter writer(format, tables.ChannelTable);
    std::string withTime, without;
    writer.appendFrame(withTime, frame);
    frame.fullTime.reset();
    writer.appendFrame(without, frame);
    frame.fullTime = 1797208740;
    EXPECT_EQ(withTime, without);
  }
}

}  // namespace
}  // namespace brx1
