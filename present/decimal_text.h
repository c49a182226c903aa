// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Decimal numbers for the record writer's rows: the frame number, which goes up by one from row
// to row, and the on-board timer, a field of six hexadecimal digits (below 10^8).
#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace brx1 {

// The plain twin of WriteDecimalBelow1e8: std::to_chars.
inline char* WriteDecimalBelow1e8Plain(char* to, std::uint32_t v) {
  return std::to_chars(to, to + 8, v).ptr;
}

// Writes v (below 10^8) in decimal, without leading zeros, and returns the end; always writes
// 8 bytes (the ones after the end are scratch).
//
// All eight digits at once in one 64-bit word (halves, quarters, then bytes, each split by a
// multiplication that divides exactly in its range), the leading zeros then shifted out; to_chars
// instead counts the digits and loops on pairs of them. The on-board timer's field, against the
// twin: CSV rows 27.1 -> 22.9, JSON lines 30.2 -> 26.5, text 40.4 -> 35.4 ns a frame (cli_bench
// WriteRecordsInPlace, medians of 4 alternating runs, same session, shared 2-core machine).
inline char* WriteDecimalBelow1e8(char* to, std::uint32_t v) {
  static_assert(std::endian::native == std::endian::little);
  // Lanes of 32 bits: the first four digits, then the last four.
  std::uint64_t x = (v / 10000) | (std::uint64_t{v % 10000} << 32);
  // Each lane y < 10000 into y / 100 and y % 100, in lanes of 16 bits.
  const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
  x = hundreds | ((x - 100 * hundreds) << 16);
  // Each lane z < 100 into z / 10 and z % 10, in bytes.
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000FULL;
  const std::uint64_t digits = tens | ((x - 10 * tens) << 8);
  // Leading zeros are the zero bytes at the low end; a zero keeps its last digit.
  const int lead = std::countr_zero(digits | (std::uint64_t{1} << 56)) / 8;
  const std::uint64_t text = (digits + 0x3030303030303030ULL) >> (8 * lead);
  std::memcpy(to, &text, sizeof text);
  return to + 8 - lead;
}

// A row's opening as text, with the frame's number in it ("{\"frame\":1234,\"time\":\""), kept
// from row to row: the next number is one more, almost always, and is made by incrementing the
// digits in place, so that a row needs no conversion of its number. Another number, or one more
// digit, writes the text again. Against copyConverted(): CSV rows 26.7 -> 23.9, JSON lines
// 30.6 -> 26.5, text 39.0 -> 35.0 ns a frame (cli_bench WriteRecordsInPlace, medians of 5
// alternating runs, same session, shared 2-core machine).
class CountingText {
 public:
  // Bytes copy() writes.
  static constexpr std::size_t kWidth = 64;
  static constexpr std::size_t kMaxFixed = kWidth - 20;  // before and after the digits together

  // `before` and `after` together take at most kMaxFixed bytes.
  CountingText(std::string_view before, std::string_view after) : after_(after) {
    before.copy(text_.data(), before.size());
    digitsBegin_ = static_cast<std::uint8_t>(before.size());
    rewrite(0);
  }

  // Copies the text for `number` to `to` (kWidth bytes written) and returns its end.
  char* copy(char* to, std::uint64_t number) {
    if (number != 0 && number - 1 == number_) {
      // The last row's text first, then its digits counted on in both places: the text is not
      // read right after a digit was stored into it, which would wait for the store (a load
      // that spans a narrower store in flight is not forwarded from it).
      std::memcpy(to, text_.data(), kWidth);
      if (increment(to)) {
        number_ = number;
        return to + size_;
      }
    }
    rewrite(number);
    std::memcpy(to, text_.data(), kWidth);
    return to + size_;
  }

  // The plain twin of copy(): converts the number afresh.
  char* copyConverted(char* to, std::uint64_t number) {
    rewrite(number);
    std::memcpy(to, text_.data(), kWidth);
    return to + size_;
  }

 private:
  // Adds one to the digits, in the text and in its copy at `copied`; false when they all were
  // nines (the number gets one more digit).
  bool increment(char* copied) {
    for (std::size_t i = digitsEnd_; i-- > digitsBegin_;) {
      const char digit = text_[i];
      if (digit != '9') {
        text_[i] = copied[i] = static_cast<char>(digit + 1);
        return true;
      }
      text_[i] = copied[i] = '0';
    }
    return false;
  }

  void rewrite(std::uint64_t number) {
    char* const digits = text_.data() + digitsBegin_;
    char* const end = std::to_chars(digits, digits + 20, number).ptr;
    digitsEnd_ = static_cast<std::uint8_t>(end - text_.data());
    after_.copy(end, after_.size());
    size_ = static_cast<std::uint8_t>(digitsEnd_ + after_.size());
    number_ = number;
  }

  std::array<char, kWidth> text_{};
  std::string_view after_;  // a static text
  std::uint8_t digitsBegin_ = 0, digitsEnd_ = 0, size_ = 0;
  std::uint64_t number_ = 0;
};

}  // namespace brx1
