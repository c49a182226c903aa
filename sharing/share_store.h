// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// What the program keeps on disk about shared frames, so that nothing is lost and nothing is
// posted twice, across runs and across the window and the command line (both use one folder):
//
//   queue.txt     frames not yet accepted by the server, each with its whole request. A frame is
//                 written here before its request is sent and leaves once the server has
//                 answered for good. Rewritten whole (QSaveFile), so a crash leaves the old or
//                 the new file, never half of one.
//   sent.txt      the keys of the frames servers have accepted, one a line, only ever appended:
//                 the record that stops a second post, and the one that wins over the queue when
//                 a crash came between the two.
//   rejected.txt  frames a server refused for good (4xx), with its reason, for the user to see;
//                 the newest kMaxRejected are kept.
//
// Several programs may run at once: every change happens under a lock file and re-reads the
// file it changes, so no program undoes another's. A line that does not parse (a line cut short
// by a crash, an edit by hand) is skipped.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLockFile>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "decode/frame_times.h"
#include "sharing/sids_request.h"

namespace brx1 {

// A frame counts as sent once a server has accepted it with this NORAD ID, payload and time: a
// different pass date gives different keys, and that is right.
struct ShareKey {
  int noradId = 0;
  UtcTime time{};
  std::string payload;  // the 24 hexadecimal digits, upper case
  bool operator==(const ShareKey&) const = default;
};

// "99401 2026-12-13T12:34:00.000Z 43CC40805A12300186A07F00": the key as the files write it.
std::string ShareKeyText(const ShareKey& key);
// The key of such a text; none unless the text is exactly what ShareKeyText writes.
std::optional<ShareKey> ParseShareKey(std::string_view text);

struct QueuedFrame {
  ShareKey key;
  SidsRequest request;
  // Milliseconds since the epoch until which a program is trying this frame; the program that
  // retries the queue leaves it alone until then. 0 when nobody is.
  std::int64_t claimedUntilMs = 0;
};

struct RejectedFrame {
  ShareKey key;
  std::int64_t rejectedAtMs = 0;  // since the epoch
  int status = 0;                 // the server's HTTP status
  QString reason;                 // the server's words
};

inline constexpr std::size_t kMaxRejected = 1000;

// The text of each file and back. Parsing skips lines that are not what formatting writes.
QByteArray FormatQueue(std::span<const QueuedFrame> frames);
std::vector<QueuedFrame> ParseQueue(QByteArrayView text);
QByteArray FormatRejected(std::span<const RejectedFrame> frames);
std::vector<RejectedFrame> ParseRejected(QByteArrayView text);

// The folder both programs share: brx1-decoder in the user's data folder
// (~/.local/share/brx1-decoder). Needs a QCoreApplication.
QString DefaultShareFolder();

class ShareStore {
 public:
  // Creates the folder when it is missing.
  explicit ShareStore(QString folder);

  const QString& folder() const { return folder_; }

  // Adds to `sent` the keys appended to sent.txt since the last call (by any program).
  void readNewSent(std::unordered_set<std::string>& sent);
  std::vector<QueuedFrame> readQueue() const;
  std::vector<RejectedFrame> readRejected() const;

  // Changes queue.txt: removes the frames of `removals` (key texts), then replaces or adds
  // `frames`; frames of other programs stay as they are. Returns an error message, empty on
  // success.
  QString updateQueue(std::span<const QueuedFrame> frames,
                      const std::unordered_set<std::string>& removals);
  QString appendSent(const ShareKey& key);
  QString addRejected(const RejectedFrame& frame);
  QString clearRejected();

  // Whether this program retries the queue: one program at a time does, so that no two post the
  // same frame. Holds on to the role once it has it.
  bool tryToKeepQueue();

 private:
  QString path(const char* name) const;
  // Writes `contents` to the file in one piece. Returns an error message, empty on success.
  QString replaceFile(const char* name, const QByteArray& contents) const;

  QString folder_;
  qint64 sentReadUpTo_ = 0;  // bytes of sent.txt already read
  QLockFile keeperLock_;
};

}  // namespace brx1
