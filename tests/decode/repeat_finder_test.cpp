// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The repeat finder: its keyed hash is SipHash as published, it finds every repeat across the
// table's growth in a few bytes a frame, and frames built to collide under the unkeyed hash it
// once used cost no more than any others.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "decode/pass_scan.h"

namespace brx1 {
namespace {

TEST(FrameHash, IsSipHashAsPublished) {
  std::string fifteen;
  for (char c = 0; c < 15; ++c) fifteen.push_back(c);
  const std::uint64_t k0 = 0x0706050403020100u, k1 = 0x0F0E0D0C0B0A0908u;
  // The reference implementation's vectors for SipHash-2-4, key 00 01 ... 0F.
  auto sip24 = [&](std::string_view bytes) { return FrameHash::SipHash<2, 4>(k0, k1, bytes); };
  EXPECT_EQ(sip24(""), 0x726FDB47DD0E0E31u);
  EXPECT_EQ(sip24(fifteen), 0xA129CA6149BE45E5u);
  // SipHash-1-3, the rounds used here, under the zero key.
  auto sip13 = [](std::string_view bytes) { return FrameHash::SipHash<1, 3>(0, 0, bytes); };
  EXPECT_EQ(sip13(""), 0xD1FBA762150C532Cu);
  EXPECT_EQ(sip13("siphash"), 0x8264CEECCB16BCBEu);
}

// The frames' hash before it was keyed: the payload's three words and the stamp's, each
// multiplied in, then mixed. Every step can be undone, so frames with one hash are easy to make.
constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
std::uint64_t UnkeyedHash(const std::uint64_t (&words)[4]) {
  std::uint64_t hash = 0;
  for (std::uint64_t word : words) hash = (hash ^ word) * kMultiplier;
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDu;
  return hash ^ (hash >> 33);
}

// n frames with the stamp "12:34" whose unkeyed hashes are all equal: the payload's third word
// is solved for, so that the state before the stamp's word is the same for every frame.
std::vector<std::string> CollidingPayloads(int n, std::uint64_t words3) {
  std::uint64_t inverse = kMultiplier;  // Newton's iteration for the inverse modulo 2^64
  for (int k = 0; k < 5; ++k) inverse *= 2 - kMultiplier * inverse;
  const std::uint64_t target = 0x0123456789ABCDEFu;  // the state after three words
  std::vector<std::string> payloads;
  for (int k = 0; k < n; ++k) {
    std::uint64_t words[4] = {static_cast<std::uint64_t>(k), 0x3030303030303030u, 0, words3};
    const std::uint64_t afterTwo = ((words[0] * kMultiplier) ^ words[1]) * kMultiplier;
    words[2] = (target * inverse) ^ afterTwo;
    std::string payload(24, '\0');
    std::memcpy(payload.data(), words, 24);
    payloads.push_back(payload);
  }
  return payloads;
}

TEST(RepeatFinder, FramesBuiltToCollideCostNoMore) {
  constexpr int kFrames = 100000;
  const std::string stamp = "12:34";
  std::uint64_t stampWord = 0;
  std::memcpy(&stampWord, stamp.data(), 5);
  stampWord |= std::uint64_t{6} << 56;  // the stamp's length + 1 on top
  const std::vector<std::string> payloads = CollidingPayloads(kFrames, stampWord);
  std::uint64_t first[4];
  std::memcpy(first, payloads[0].data(), 24);
  first[3] = stampWord;
  for (const std::string& payload : payloads) {
    std::uint64_t words[4];
    std::memcpy(words, payload.data(), 24);
    words[3] = stampWord;
    ASSERT_EQ(UnkeyedHash(words), UnkeyedHash(first));  // they do collide there
  }
  RepeatFinder finder;
  for (const std::string& payload : payloads) ASSERT_FALSE(finder.repeats(payload, stamp));
  // One bucket read for nearly every frame: linear, where the old table searched one chain of
  // every earlier frame for each (kFrames^2 / 2 reads).
  EXPECT_LE(finder.bucketsRead(), 2u * kFrames);
  for (const std::string& payload : payloads) ASSERT_TRUE(finder.repeats(payload, stamp));
}

// Distinct frames, usual and not, across many growths of the table: every repeat found, none
// invented, at most 16 bytes a frame; clear() forgets them.
TEST(RepeatFinder, FindsEveryRepeatInFewBytesAFrame) {
  std::mt19937_64 rng(3);
  std::vector<std::pair<std::string, std::string>> frames;
  const std::string stamps[] = {"", "12:34", "1234567", "12:34:56", "\xE2\x80\x92"};
  for (int k = 0; k < 200000; ++k) {
    char payload[25];
    std::snprintf(payload, sizeof payload, "%024llX", static_cast<unsigned long long>(rng()));
    frames.emplace_back(k % 50 == 0 ? std::string(payload) + "E" : std::string(payload),
                        stamps[k % 5]);
  }
  frames.emplace_back(frames[7].first + frames[7].second, "");  // the same bytes, cut elsewhere
  RepeatFinder finder;
  for (int round = 0; round < 2; ++round) {
    for (const auto& [payload, stamp] : frames) ASSERT_FALSE(finder.repeats(payload, stamp));
    for (const auto& [payload, stamp] : frames) ASSERT_TRUE(finder.repeats(payload, stamp));
    EXPECT_EQ(finder.size(), frames.size());
    EXPECT_LE(finder.tableBytes(), 16 * frames.size());
    finder.clear();
    EXPECT_EQ(finder.size(), 0u);
  }
  const RepeatFinder copy = [&] {
    RepeatFinder filled;
    filled.repeats(frames[0].first, frames[0].second);
    return filled;
  }();
  RepeatFinder other = copy;
  EXPECT_TRUE(other.repeats(frames[0].first, frames[0].second));
  EXPECT_FALSE(other.repeats(frames[1].first, frames[1].second));
}

}  // namespace
}  // namespace brx1
