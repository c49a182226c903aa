// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The outside input of the audio path: the first byte picks what the rest is.
//   0: a --start time, which must read the same when written back in its plain form;
//   1: a file name, whose start time must not depend on the folders before it;
//   else: raw 16-bit PCM at 8 kHz for the beacon decoder, fed in pieces the first byte sizes,
//         whose beacons must be well formed and in order.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "audio/beacon_decoder.h"
#include "audio/recording_time.h"
#include "fuzz_check.h"

namespace {

void CheckTime(std::string_view text) {
  const auto time = brx1::ParseUtcTime(text);
  if (!time) return;
  FUZZ_CHECK(*time >= -62167219200 && *time < 253402300800);  // years 0 to 9999
  // Written back as "YYYY-MM-DDTHH:MM:SS", it reads as the same time.
  const std::int64_t days = (*time >= 0 ? *time : *time - 86399) / 86400;
  const std::int64_t ofDay = *time - days * 86400;
  const std::string date(text.substr(0, 10));
  char plain[32];
  std::snprintf(plain, sizeof plain, "%sT%02d:%02d:%02d", date.c_str(), int(ofDay / 3600),
                int(ofDay / 60 % 60), int(ofDay % 60));
  FUZZ_CHECK(brx1::ParseUtcTime(plain) == time);
}

void CheckFileName(std::string_view name) {
  const auto time = brx1::TimeFromFileName(name);
  FUZZ_CHECK(brx1::TimeFromFileName("/srv/recordings/" + std::string(name)) == time);
}

void CheckPcm(const std::uint8_t* data, std::size_t size, std::size_t piece) {
  brx1::AudioBeaconDecoder decoder(8000);
  double lastStart = -1;
  decoder.onBeacon([&](const brx1::AudioBeacon& beacon) {
    FUZZ_CHECK(beacon.payload.size() == 24);
    FUZZ_CHECK(beacon.payload.find_first_not_of("0123456789ABCDEF") == std::string::npos);
    FUZZ_CHECK(beacon.confidence >= 0 && beacon.confidence <= 1);
    FUZZ_CHECK(beacon.startSeconds > lastStart && beacon.endSeconds > beacon.startSeconds);
    lastStart = beacon.startSeconds;
  });
  std::vector<float> samples(size / 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = float(std::int16_t(std::uint16_t(data[2 * i] | data[2 * i + 1] << 8))) / 32768.0f;
  for (std::size_t at = 0; at < samples.size(); at += piece)
    decoder.feed(samples.data() + at, std::min(piece, samples.size() - at));
  decoder.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0]) {
    case 0:
      CheckTime(text);
      break;
    case 1:
      CheckFileName(text);
      break;
    default:
      CheckPcm(data + 1, size - 1, std::size_t(data[0]) * 16);
  }
  return 0;
}
