// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "decode/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(ValidUtf8, ReplacesEachInvalidByte) {
  // A cut three-byte sequence, a valid "é", an encoded surrogate (never valid in UTF-8).
  EXPECT_EQ(brx1::ValidUtf8("a\xE2\x82"
                            "b\xC3\xA9\xED\xA0\x80"),
            "a\xEF\xBF\xBD\xEF\xBF\xBD"
            "b\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
