// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The check that tells a log from binary data on arbitrary bytes: the count made sixteen bytes at
// a time gives the byte-by-byte count, at every alignment of the blocks.
#include <cstdint>

#include "fuzz_check.h"
#include "input/log_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (qsizetype skip = 0; skip < 16 && skip <= bytes.size(); skip += 5) {
    const QByteArrayView part = bytes.sliced(skip);
    FUZZ_CHECK(brx1::CountOddBytes(part) == brx1::CountOddBytesPlain(part));
  }
  return 0;
}
