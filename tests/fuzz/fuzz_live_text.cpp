// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The window's reading of live text (a followed log, standard input) on any bytes cut into reads
// anywhere: the text is the same however the reads cut it (a character or a CR LF split between
// two reads stays whole), and each byte that begins no well-formed sequence is a U+FFFD of its
// own. The judge of binary files counts each odd byte once, against plain restatements of what
// is odd.
//
// Input: byte 0 modulo 8 is the number n of read sizes that follow (bytes 1 to n, used in turn,
// each plus one); the rest is the text. With n = 0 the text comes in one read.
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <cstdint>

#include "decode/utf8.h"
#include "fuzz_check.h"
#include "ui/live_log.h"
#include "ui/log_file.h"

namespace {

QString DecodeInReads(QByteArrayView text, QByteArrayView sizes) {
  brx1::ui::LiveTextDecoder decoder;
  QString out;
  qsizetype at = 0;
  for (qsizetype turn = 0; at < text.size(); ++turn) {
    const qsizetype size =
        sizes.isEmpty() ? text.size() : 1 + static_cast<std::uint8_t>(sizes[turn % sizes.size()]);
    const qsizetype take = std::min(size, text.size() - at);
    out += decoder.decode(text.sliced(at, take));
    at += take;
  }
  return out + decoder.finish();
}

bool IsOddControl(char byte) {
  const auto b = static_cast<unsigned char>(byte);
  return (b < 0x20 || b == 0x7F) && QByteArrayView("\t\n\v\f\r\x1b").indexOf(byte) < 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const qsizetype sizeCount = std::min<qsizetype>(data[0] % 8, static_cast<qsizetype>(size) - 1);
  const QByteArrayView all(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QByteArrayView sizes = all.sliced(1, sizeCount);
  const QByteArrayView text = all.sliced(1 + sizeCount);

  const QString whole = DecodeInReads(text, {});
  FUZZ_CHECK(DecodeInReads(text, sizes) == whole);
  // The bytes with each one that begins no well-formed sequence as U+FFFD, as the scanner counts
  // them; a byte-order mark at the start is no part of the text.
  const QByteArrayView withoutMark = text.startsWith("\xEF\xBB\xBF") ? text.sliced(3) : text;
  const std::string valid =
      brx1::ValidUtf8(std::string_view(withoutMark.data(), withoutMark.size()));
  QStringDecoder everyCharacter(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  FUZZ_CHECK(whole == everyCharacter(QByteArrayView(valid.data(), valid.size())));

  const brx1::ui::OddBytes odd = brx1::ui::CountOddBytes(text);
  FUZZ_CHECK(odd.controls == std::count_if(text.begin(), text.end(), IsOddControl));
  // Each byte that begins no well-formed sequence becomes a three-byte U+FFFD.
  const std::string repaired = brx1::ValidUtf8(std::string_view(text.data(), text.size()));
  FUZZ_CHECK(odd.invalid * 2 == static_cast<qsizetype>(repaired.size()) - text.size());
  FUZZ_CHECK(brx1::ui::OddBytesPercent(odd, text.size()) <= 100);
  return 0;
}
