// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "present/plain_text.h"

#include <gtest/gtest.h>

#include <string>

namespace brx1 {
namespace {

// Every length around the vector steps, with one byte at every place set to a byte at the edge of
// plain or just outside it: the vector path must agree with the bytewise twin.
TEST(CopyIfPlain, AgreesWithTheBytewiseTwin) {
  const char kProbes[] = {'A', ' ', '~', ',', '"', '\\', '\x1F', '\x7F', '\x80', '\xFF', '\0'};
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t at = 0; at < std::max<std::size_t>(length, 1); ++at) {
      for (char probe : kProbes) {
        std::string text(length, '7');
        if (length > 0) text[at] = probe;
        char copied[64] = {};
        char twinCopied[64] = {};
        char* end = CopyIfPlain(copied, text);
        char* twinEnd = CopyIfPlainBytewise(twinCopied, text);
        ASSERT_EQ(end == nullptr, twinEnd == nullptr) << length << " " << at << " " << int(probe);
        if (end != nullptr) {
          ASSERT_EQ(std::string(copied, end), text);
          ASSERT_EQ(std::string(twinCopied, twinEnd), text);
        }
      }
    }
  }
}

}  // namespace
}  // namespace brx1
