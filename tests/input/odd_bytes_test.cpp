// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The count of odd bytes that tells a log from binary data: the word-at-a-time count gives what
// the byte-by-byte one gives, wherever the odd bytes fall in a word of eight.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <string>

#include "input/log_file.h"

namespace brx1 {
namespace {

struct OddCase {
  const char* name;
  QByteArray bytes;
  qint64 controls;
  qint64 invalid;
};

TEST(OddBytes, CountsMatchTheByteByByteTwin) {
  const QByteArray line = "12:50 UTC BRX1 43CC40805A12300186A07F00\r\n";
  const OddCase cases[] = {
      {"plain text with tab, CR, LF, FF and ESC", line + "\t\f\x1b" + line, 0, 0},
      {"the edges of plain ASCII", QByteArray("\x1f \x7e\x7f", 4), 2, 0},
      {"NUL and DEL inside a word", QByteArray("abc\0defg\x7fhij", 12), 2, 0},
      {"UTF-8 letters", QByteArray("\xc3\xa9t\xc3\xa9 \xe2\x80\xa6 ok") + line, 0, 0},
      {"Latin-1 letters", QByteArray("\xe9t\xe9 \xc4\xd6 abcdefgh"), 0, 4},
      {"a sequence cut by the end", QByteArray("abcdefg\xe2\x80"), 0, 2},
      {"shorter than a word", QByteArray("ab\x01"), 1, 0},
      {"empty", QByteArray(), 0, 0},
  };
  for (const OddCase& c : cases) {
    SCOPED_TRACE(c.name);
    const OddBytes odd = CountOddBytes(c.bytes);
    EXPECT_EQ(odd.controls, c.controls);
    EXPECT_EQ(odd.invalid, c.invalid);
    EXPECT_EQ(odd, CountOddBytesPlain(c.bytes));
  }
  // Random bytes at every offset of a word, and text with a few of them.
  QRandomGenerator random(18);
  for (int round = 0; round < 200; ++round) {
    QByteArray bytes = line.repeated(3);
    for (int i = random.bounded(1, 6); i > 0; --i)
      bytes[random.bounded(bytes.size())] = static_cast<char>(random.bounded(256));
    bytes = bytes.mid(random.bounded(8));
    EXPECT_EQ(CountOddBytes(bytes), CountOddBytesPlain(bytes)) << bytes.toHex().toStdString();
  }
}

}  // namespace
}  // namespace brx1
