// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The sharing files on arbitrary bytes (a file cut short, edited by hand, or from another
// version): what parses writes back to the same text and parses again to the same frames, and a
// key parses only from exactly the text it writes.
#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "sharing/share_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView text(data, static_cast<qsizetype>(size));

  const std::vector<brx1::QueuedFrame> queue = brx1::ParseQueue(text);
  const QByteArray queueText = brx1::FormatQueue(queue);
  const std::vector<brx1::QueuedFrame> queueAgain = brx1::ParseQueue(queueText);
  FUZZ_CHECK(queueAgain.size() == queue.size());
  for (std::size_t i = 0; i < queue.size(); ++i) {
    FUZZ_CHECK(queueAgain[i].key == queue[i].key);
    FUZZ_CHECK(queueAgain[i].request.url == queue[i].request.url);
    FUZZ_CHECK(queueAgain[i].request.body == queue[i].request.body);
    FUZZ_CHECK(queueAgain[i].claimedUntilMs == queue[i].claimedUntilMs);
    // Only whole lines of the input are taken.
    FUZZ_CHECK(text.contains(brx1::FormatQueue(std::span(&queue[i], 1))));
  }

  const std::vector<brx1::RejectedFrame> rejected = brx1::ParseRejected(text);
  const QByteArray rejectedText = brx1::FormatRejected(rejected);
  FUZZ_CHECK(brx1::FormatRejected(brx1::ParseRejected(rejectedText)) == rejectedText);
  for (const brx1::RejectedFrame& frame : rejected)
    FUZZ_CHECK(text.contains(brx1::FormatRejected(std::span(&frame, 1))));

  for (const QByteArray& line : text.toByteArray().split('\n')) {
    const std::string_view lineText(line.constData(), static_cast<std::size_t>(line.size()));
    if (const auto key = brx1::ParseShareKey(lineText))
      FUZZ_CHECK(brx1::ShareKeyText(*key) == lineText);
  }
  return 0;
}
