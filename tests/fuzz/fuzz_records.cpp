// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The record writer's table-driven rows against its field-by-field twin, in every format, on
// fuzzed frames; and its JSON strings against the JSON library's.
//
// Input: byte 0 holds the flags (bit 0: valid; bit 1: texts folded into printable ASCII, so
// that plain rows come up often; bit 2: one-digit fields below 16, as a payload gives them, so
// that their joined slots are used), byte 1 the time stamp's length; then 8 bytes of the frame
// number and the raw field bytes, little-endian; the rest is the time stamp, then the payload.
#include <array>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "decode/telemetry_tables.h"
#include "decode/utf8.h"
#include "fuzz_check.h"
#include "present/record_format.h"

namespace {

constexpr std::size_t kHeaderBytes = 2 + 8 + brx1::kRawOffsets[brx1::kChannelsInUse];

struct Writers {
  brx1::RecordWriter tables;
  brx1::RecordWriter general;
};

const std::array<Writers, 3>& AllWriters() {
  static const std::array<Writers, 3> writers = [] {
    brx1::TelemetryTables t;
    brx1::InitChannels(t);
    auto pair = [&](brx1::RecordFormat format) {
      Writers w{{format, t.ChannelTable}, {format, t.ChannelTable}};
      w.general.useGeneralPathOnly();
      return w;
    };
    return std::array<Writers, 3>{pair(brx1::RecordFormat::Csv),
                                  pair(brx1::RecordFormat::JsonLines),
                                  pair(brx1::RecordFormat::Text)};
  }();
  return writers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderBytes) return 0;
  const bool valid = (data[0] & 1) != 0;
  const bool printable = (data[0] & 2) != 0;
  const bool digitsAsDecoded = (data[0] & 4) != 0;
  std::uint64_t number;
  std::memcpy(&number, data + 2, sizeof number);
  brx1::RawFields raw;
  const std::uint8_t* rawBytes = data + 10;
  for (int c = 0; c < brx1::kChannelsInUse; ++c) {
    std::uint32_t value = 0;
    for (int b = brx1::kRawOffsets[c + 1] - 1; b >= brx1::kRawOffsets[c]; --b)
      value = (value << 8) | rawBytes[b];
    if (digitsAsDecoded && brx1::kChannels[static_cast<std::size_t>(c)].digits == 1) value &= 0xF;
    raw.set(c, value);
  }
  std::string texts(reinterpret_cast<const char*>(data + kHeaderBytes), size - kHeaderBytes);
  if (printable)
    for (char& c : texts) c = static_cast<char>(0x20 + static_cast<unsigned char>(c) % 95);
  const std::size_t stampLength = std::min<std::size_t>(data[1], texts.size());
  const std::string_view stamp = std::string_view(texts).substr(0, stampLength);
  const std::string_view payload = std::string_view(texts).substr(stampLength);

  brx1::RecordFrame frame{
      .number = number, .timeStamp = stamp, .payload = payload, .raw = raw, .valid = valid};
  for (const Writers& w : AllWriters()) {
    // The frame, then the next one: the writer counts frame numbers on from row to row.
    std::string fromTables = "before ";
    std::string general = "before ";
    for (const std::uint64_t n : {number, number + 1}) {
      frame.number = n;
      w.tables.appendFrame(fromTables, frame);
      w.general.appendFrame(general, frame);
    }
    FUZZ_CHECK(fromTables == general);
  }
  std::string json;
  brx1::AppendJsonString(json, stamp);
  FUZZ_CHECK(json == nlohmann::json(brx1::ValidUtf8(stamp)).dump());
  return 0;
}
