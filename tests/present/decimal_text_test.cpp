// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "present/decimal_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace brx1 {
namespace {

std::string Decimal(std::uint64_t n) {
  char text[24];
  return {text, std::to_chars(text, text + sizeof text, n).ptr};
}

// Every count the on-board timer's six digits hold, every power of ten and its neighbours up to
// the largest the call takes, and a sample of the rest, against the plain twin.
TEST(WriteDecimalBelow1e8, AgreesWithThePlainTwin) {
  std::vector<std::uint32_t> values;
  for (std::uint32_t p = 1; p <= 10000000; p *= 10) values.insert(values.end(), {p - 1, p, p + 1});
  values.push_back(99999999);
  std::mt19937 rng(5);
  for (int n = 0; n < 1000000; ++n) values.push_back(rng() % 100000000);
  for (std::uint32_t v = 0; v < (1u << 24); ++v) values.push_back(v);
  for (std::uint32_t v : values) {
    char fast[16], plain[16];
    const char* fastEnd = WriteDecimalBelow1e8(fast, v);
    const char* plainEnd = WriteDecimalBelow1e8Plain(plain, v);
    ASSERT_EQ(std::string_view(fast, fastEnd), std::string_view(plain, plainEnd)) << v;
  }
}

// Runs of numbers as rows may come: counting on (carries into a new digit included), repeated,
// going back, jumping, and wrapping round at the largest number.
TEST(CountingText, WritesEveryNumberAsConvertedAfresh) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::vector<std::vector<std::uint64_t>> runs = {
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
      {0, 1, 2},
      {8, 9, 10, 9, 10, 11, 11, 12},
      {98, 99, 100, 101, 1000, 999, 1000, 1001},
      {999999, 1000000, 1000001, 9999999999, 10000000000},
      {kMax - 2, kMax - 1, kMax, 0, 1, kMax, 1},
  };
  for (const auto& [before, after] : {std::pair<std::string, std::string>{"", ","},
                                      {"{\"frame\":", ",\"time\":\""},
                                      {"Frame ", ""}}) {
    CountingText text(before, after), twin(before, after);
    for (const auto& run : runs) {
      for (std::uint64_t n : run) {
        char out[CountingText::kWidth], twinOut[CountingText::kWidth];
        const char* end = text.copy(out, n);
        const char* twinEnd = twin.copyConverted(twinOut, n);
        ASSERT_EQ(std::string_view(out, end), before + Decimal(n) + after) << n;
        ASSERT_EQ(std::string_view(twinOut, twinEnd), before + Decimal(n) + after) << n;
      }
    }
  }
}

}  // namespace
}  // namespace brx1
