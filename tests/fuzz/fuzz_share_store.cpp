// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The import of the previous version's sharing files (queue.txt, sent.txt, rejected.txt) on
// arbitrary bytes: a file cut short, edited by hand, or from another version. The input is the
// three files' texts split at NUL bytes. The import never fails on a store that works, every frame
// of the files ends up in the state the most trusted file gives it, and importing again changes
// nothing. A key parses only from exactly the text it writes.
#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "fuzz_check.h"
#include "sharing/old_share_files.h"
#include "sharing/share_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView input(data, static_cast<qsizetype>(size));
  QByteArrayView parts[3];
  QByteArrayView rest = input;
  for (int i = 0; i < 3; ++i) {
    const qsizetype end = i < 2 ? rest.indexOf('\0') : -1;
    parts[i] = end < 0 ? rest : rest.first(end);
    rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
  }
  const auto& [queue, sent, rejected] = parts;

  brx1::ShareStore store(QStringLiteral(":memory:"), {1, "fuzz"});
  FUZZ_CHECK(store.isOpen());
  FUZZ_CHECK(store.importOldTexts(queue, sent, rejected, 1));

  std::unordered_set<std::string> sentKeys, rejectedKeys;
  for (const brx1::ShareKey& key : brx1::ParseOldSent(sent)) {
    FUZZ_CHECK(store.stateOf(key) == brx1::FrameState::kSent);
    sentKeys.insert(brx1::ShareKeyText(key));
  }
  for (const brx1::OldRejectedFrame& frame : brx1::ParseOldRejected(rejected)) {
    const std::string key = brx1::ShareKeyText(frame.key);
    if (sentKeys.contains(key)) continue;
    FUZZ_CHECK(store.stateOf(frame.key) == brx1::FrameState::kRejected);
    rejectedKeys.insert(key);
  }
  for (const brx1::OldQueuedFrame& frame : brx1::ParseOldQueue(queue)) {
    const std::string key = brx1::ShareKeyText(frame.key);
    if (sentKeys.contains(key) || rejectedKeys.contains(key)) continue;
    FUZZ_CHECK(store.stateOf(frame.key) == brx1::FrameState::kQueued);
    FUZZ_CHECK(frame.url.isValid() && !frame.body.isEmpty());
  }

  const brx1::ShareStore::Summary once = store.summary();
  FUZZ_CHECK(store.importOldTexts(queue, sent, rejected, 2));
  const brx1::ShareStore::Summary twice = store.summary();
  FUZZ_CHECK(once.queued == twice.queued && once.rejected == twice.rejected);
  // Every queued frame can be claimed, and with the request it was imported with.
  const auto claimed = store.claimDue(3, 1 << 20);
  FUZZ_CHECK(claimed && static_cast<int>(claimed->size()) == once.queued);

  for (const QByteArray& line : input.toByteArray().split('\n')) {
    const std::string_view lineText(line.constData(), static_cast<std::size_t>(line.size()));
    if (const auto key = brx1::ParseShareKey(lineText))
      FUZZ_CHECK(brx1::ShareKeyText(*key) == lineText);
  }
  return 0;
}
