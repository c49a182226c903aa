// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The text files in which versions before the SQLite store kept shared frames, read once when a
// store is first opened beside them (see ShareStore), so that nothing queued is lost on upgrade:
//
//   queue.txt     "<key> <claimed until, ms> <url> <form body>" a line: frames still to send
//   sent.txt      "<key>" a line: frames a server accepted
//   rejected.txt  "<key> <at, ms> <status> <reason, percent-encoded>" a line: frames refused
//
// <key> is ShareKeyText's three fields. A line that does not parse (cut short by a crash, edited
// by hand) is skipped; so is a last line without its line feed.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <vector>

#include "sharing/share_key.h"

namespace brx1 {

struct OldQueuedFrame {
  ShareKey key;
  QUrl url;
  QByteArray body;  // the form, URL-encoded, as it was to be posted
};

struct OldRejectedFrame {
  ShareKey key;
  std::int64_t rejectedAtMs = 0;
  int status = 0;
  QString reason;
};

std::vector<OldQueuedFrame> ParseOldQueue(QByteArrayView text);
std::vector<ShareKey> ParseOldSent(QByteArrayView text);
std::vector<OldRejectedFrame> ParseOldRejected(QByteArrayView text);

}  // namespace brx1
