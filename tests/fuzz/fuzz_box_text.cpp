// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// How the input box shows any bytes: character for character, so that its places are places in
// the bytes. The text has one line end for each the scanner sees and one UTF-16 unit per
// character (two above U+FFFF), none that the box's document would turn into a line end, and it
// reads back as the bytes with each byte that begins no well-formed sequence a U+FFFD. The judge
// of binary files counts each odd byte once, against plain restatements of what is odd.
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "decode/utf8.h"
#include "fuzz_check.h"
#include "input/log_file.h"
#include "ui/box_text.h"

namespace {

bool IsOddControl(char byte) {
  const auto b = static_cast<unsigned char>(byte);
  return (b < 0x20 || b == 0x7F) && QByteArrayView("\t\n\v\f\r\x1b").indexOf(byte) < 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString shown = brx1::ui::DisplayText(bytes);

  // Every unit of the text covers the bytes, line by line as the line starts say.
  FUZZ_CHECK(brx1::ui::BytesOfUnits(bytes, 0, shown.size()) == bytes.size());
  std::vector<qsizetype> starts{0};
  brx1::ui::AppendLineStarts(bytes, 0, starts);
  FUZZ_CHECK(static_cast<qsizetype>(starts.size()) == shown.count(u'\n') + 1);
  qsizetype unit = 0;
  for (std::size_t line = 0; line < starts.size(); ++line) {
    FUZZ_CHECK(brx1::ui::BytesOfUnits(bytes, 0, unit) == starts[line]);
    const qsizetype end = shown.indexOf(u'\n', unit);
    unit = end < 0 ? shown.size() : end + 1;
  }
  FUZZ_CHECK(std::none_of(shown.begin(), shown.end(), [](QChar c) {
    return c == u'\r' || c == QChar::ParagraphSeparator || c.unicode() == 0xFDD0 ||
           c.unicode() == 0xFDD1;
  }));
  // Apart from line ends and the characters the box stands in for, the text is the bytes.
  QString expected = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom)(
      QByteArrayView(brx1::ValidUtf8(std::string_view(bytes.data(), bytes.size())).c_str()));
  expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  for (QChar& c : expected)
    if (c == QChar::ParagraphSeparator || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1)
      c = QChar(0xFFFD);
  if (!bytes.contains('\0')) FUZZ_CHECK(shown == expected);

  const brx1::OddBytes odd = brx1::CountOddBytes(bytes);
  FUZZ_CHECK(odd.controls == std::count_if(bytes.begin(), bytes.end(), IsOddControl));
  // Each byte that begins no well-formed sequence becomes a three-byte U+FFFD.
  const std::string repaired = brx1::ValidUtf8(std::string_view(bytes.data(), bytes.size()));
  FUZZ_CHECK(odd.invalid * 2 == static_cast<qsizetype>(repaired.size()) - bytes.size());
  FUZZ_CHECK(brx1::OddBytesPercent(odd, bytes.size()) <= 100);
  return 0;
}
