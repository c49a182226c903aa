// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Short texts kept in slots of one width, for writers that assemble lines from many of them.
//
// The width is a multiple of 16 bytes that holds the longest text, so that a copy moves the whole
// slot in fixed 16-byte steps (a few vector moves) and the writer steps on by the text's length:
// no call and no branch on the length, at the price of writing past the text into room the
// writer has made.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brx1 {

class SlotTexts {
 public:
  static constexpr std::size_t kStep = 16;

  SlotTexts() = default;
  explicit SlotTexts(std::span<const std::string> texts) {
    std::size_t longest = 0;
    for (const std::string& text : texts) longest = std::max(longest, text.size());
    width_ = std::max<std::size_t>(1, (longest + kStep - 1) / kStep) * kStep;
    bytes_.assign(texts.size() * width_, '\0');
    for (std::size_t i = 0; i < texts.size(); ++i) {
      texts[i].copy(bytes_.data() + i * width_, texts[i].size());
      lengths_.push_back(static_cast<std::uint32_t>(texts[i].size()));
    }
  }

  std::size_t size() const { return lengths_.size(); }
  // Bytes a copy writes: the room a writer must have at the place it copies to.
  std::size_t width() const { return width_; }
  // Memory the texts take, slots and lengths.
  std::size_t bytes() const { return bytes_.size() + lengths_.size() * sizeof(std::uint32_t); }
  std::string_view operator[](std::size_t i) const {
    return {bytes_.data() + i * width_, lengths_[i]};
  }

  // Copies text i to `to`, writing its whole slot; returns the end of the text.
  //
  // Pays for itself in the record writer: CSV rows 77 -> 42 ns and JSON lines 67 -> 47 ns a frame
  // against copy() (cli_bench WriteRecords, medians of five interleaved runs).
  char* copyWholeSlot(char* to, std::size_t i) const {
    const char* from = bytes_.data() + i * width_;
    for (std::size_t k = 0; k < width_; k += kStep) std::memcpy(to + k, from + k, kStep);
    return to + lengths_[i];
  }

  // The plain twin: copies the text alone.
  char* copy(char* to, std::size_t i) const {
    std::memcpy(to, bytes_.data() + i * width_, lengths_[i]);
    return to + lengths_[i];
  }

 private:
  std::size_t width_ = kStep;
  std::vector<char> bytes_;
  std::vector<std::uint32_t> lengths_;
};

}  // namespace brx1
