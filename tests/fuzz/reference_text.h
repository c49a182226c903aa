// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Plain, slow restatements of the scanner's and the field decoder's rules, for the fuzzers to
// compare the fast code against. They share no code with decode/ on purpose.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brx1::reference {

// The characters of UTF-8 text: a well-formed sequence is one character, any other byte one of
// its own. Decodes the code point rather than checking byte ranges, as utf8.h does.
inline std::vector<std::string> Characters(std::string_view text) {
  std::vector<std::string> characters;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    std::uint32_t minimum = 0;
    std::uint32_t code = lead;
    if (lead >= 0xC0 && lead < 0xE0) {
      length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF8) {
      length = 4, minimum = 0x10000, code = lead & 0x07;
    }
    bool wellFormed = length > 1 && i + length <= text.size();
    for (std::size_t k = 1; wellFormed && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      wellFormed = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    wellFormed =
        wellFormed && code >= minimum && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (!wellFormed) length = 1;
    characters.emplace_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

// Characters as shown: a byte that begins no character as U+FFFD, as brx1-decode writes it. Two
// texts that show alike hold the same characters, whatever a lone byte is stored as.
inline std::string Shown(const std::vector<std::string>& characters) {
  std::string shown;
  for (const std::string& c : characters)
    shown += (c.size() == 1 && static_cast<unsigned char>(c[0]) >= 0x80) ? "\xEF\xBF\xBD" : c;
  return shown;
}

struct Frame {
  std::vector<std::string> payload;  // 24 characters
  std::vector<std::string> timeStamp;
};

// Lines end at CR LF, LF or CR. Each line is upper-cased (ASCII letters) and loses its blanks;
// the first "UTC" with five characters before it sets the time stamp; the line is a frame when
// exactly 24 characters follow its first "BRX1".
inline std::vector<Frame> Frames(std::string_view text) {
  std::vector<Frame> frames;
  std::vector<std::string> timeStamp;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::vector<std::string> line;
    for (std::string& c : Characters(text.substr(start, end - start))) {
      if (c == " ") continue;
      if (c.size() == 1 && c[0] >= 'a' && c[0] <= 'z') c[0] = static_cast<char>(c[0] - 'a' + 'A');
      line.push_back(std::move(c));
    }
    auto find = [&](std::vector<std::string> word) -> std::size_t {
      for (std::size_t p = 0; p + word.size() <= line.size(); ++p)
        if (std::equal(word.begin(), word.end(), line.begin() + static_cast<std::ptrdiff_t>(p)))
          return p;
      return line.size();
    };
    const std::size_t utc = find({"U", "T", "C"});
    if (utc < line.size() && utc >= 5) {
      timeStamp.assign(line.begin() + static_cast<std::ptrdiff_t>(utc - 5),
                       line.begin() + static_cast<std::ptrdiff_t>(utc));
    }
    const std::size_t marker = find({"B", "R", "X", "1"});
    if (marker < line.size() && line.size() - marker - 4 == 24)
      frames.push_back(
          {{line.begin() + static_cast<std::ptrdiff_t>(marker + 4), line.end()}, timeStamp});
    if (end == text.size()) break;
    start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return frames;
}

// "0x" or "&H" in any case, then the longest run of hexadecimal digits, kept to its last 32 bits.
inline std::int32_t HexToLong(std::string_view text) {
  const std::string_view prefix = text.substr(0, 2);
  if (prefix == "0x" || prefix == "0X" || prefix == "&h" || prefix == "&H") text.remove_prefix(2);
  std::uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      break;
    value = (value * 16 + static_cast<std::uint64_t>(digit)) % (std::uint64_t{1} << 32);
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace brx1::reference
