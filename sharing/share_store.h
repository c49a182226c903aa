// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// What the programs keep on disk about shared frames, so that nothing is lost and nothing is
// posted twice, across runs and across the window and the command line: one SQLite database,
// sharing.sqlite in the data folder (~/.local/share/brx1-decoder), the folder 0700 and the file
// 0600, for it holds the station's callsign and place.
//
// A frame is a row, unique on NORAD ID, full UTC time and payload, with its whole request, its
// state, the attempts made, the time of its next try and the reason of its last failure:
//
//   queued    waiting for a try (at next_try, or at once for a program that ignores back-off)
//   sending   claimed by a running program, which is posting it
//   sent      a server accepted it: the record that stops a second post
//   rejected  a server refused it for good; kept with the reason for the user to see
//
// Every change is one transaction taken at once (BEGIN IMMEDIATE, WAL, a busy timeout), so
// programs running side by side never both claim a frame. A claim names its program by pid and a
// token (the boot and the process's start time): a claim whose program is gone, killed or crashed,
// is free for the next program at once.
//
// A frame is stored before its request goes out. When the store cannot be written, the calls
// return the error ("cannot write .../sharing.sqlite: disk I/O error") and the caller posts
// nothing.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.h"
#include "sharing/share_key.h"
#include "sharing/sids_request.h"
#include "sharing/sqlite_db.h"

namespace brx1 {

enum class FrameState { kQueued = 0, kSending = 1, kSent = 2, kRejected = 3 };

struct StoredFrame {
  std::int64_t id = 0;
  ShareKey key{};
  SidsRequest request{};
  FrameState state = FrameState::kQueued;
  int attempts = 0;            // posts that got no final answer, or a refusal
  std::int64_t nextTryMs = 0;  // since the epoch
  bool serverWait = false;     // the server asked for the wait (Retry-After): all honour it
  std::int64_t changedMs = 0;  // when the state last changed
  QString reason{};            // of the last failure or the refusal
};

// The folder both programs share: brx1-decoder in the user's data folder. Needs a
// QCoreApplication.
QString DefaultShareFolder();

inline constexpr const char* kShareStoreFile = "sharing.sqlite";

// Who this program is to a claim, and whether the program of a claim still runs.
struct ClaimOwner {
  std::int64_t pid = 0;
  std::string token;  // boot id and the process's start time; empty when /proc cannot tell
};
ClaimOwner ThisProcess();
bool IsRunning(const ClaimOwner& owner);

class ShareStore {
 public:
  // Opens the store in `folder`, creating folder and database when missing, and imports the
  // previous version's text files found there (once; they are then renamed "*.imported").
  // ":memory:" gives a store in memory, for tests and the fuzzer.
  explicit ShareStore(const QString& folder, ClaimOwner owner = ThisProcess());

  bool isOpen() const { return open_; }
  // Why the store is not open ("cannot open .../sharing.sqlite: unable to open database file"),
  // which every call then returns.
  const Error& openError() const { return openError_; }

  struct NewFrame {
    ShareKey key;
    SidsRequest request;
  };
  enum class Added { kClaimed, kSentBefore, kQueuedBefore, kRejectedBefore };
  struct AddResult {
    Added kind;
    std::int64_t id;
  };
  // Stores the frames in one transaction. New ones are claimed by this program at once, ready to
  // post; the others say what became of them before. When the store cannot be written, nothing
  // was stored.
  Result<std::vector<AddResult>> add(std::span<const NewFrame> frames, std::int64_t nowMs);

  // Claims up to `limit` queued frames that are due, first freeing the claims of programs that
  // are gone. Due: the next try has come, or the frame only waits out the programs' own pause
  // (not a server's Retry-After) and last changed before `ignoreBackOffBeforeMs` (a run that
  // tries each frame once passes its start; 0 honours every pause).
  Result<std::vector<StoredFrame>> claimDue(std::int64_t nowMs, int limit,
                                            std::int64_t ignoreBackOffBeforeMs = 0);

  // The answer to a claimed frame. Each is one transaction, and changes the row only while this
  // program's claim is on it.
  Result<> markSent(std::int64_t id, std::int64_t nowMs);
  Result<> markRejected(std::int64_t id, std::int64_t nowMs, const QString& reason);
  Result<> markRetry(std::int64_t id, std::int64_t nowMs, std::int64_t nextTryMs, bool serverWait,
                     const QString& reason);
  // This program's claims go back to the queue, due at once (a program that ends).
  Result<> releaseClaims();

  // Queued, sending and rejected frames, newest first, for the user to see.
  std::vector<StoredFrame> unsentFrames(int limit = 10000);
  // The user's buttons: queued or rejected frames due at once, or forgotten.
  Result<> retryNow(std::span<const std::int64_t> ids);
  Result<> forget(std::span<const std::int64_t> ids);

  struct Summary {
    int queued = 0;  // waiting, with those other programs are sending
    int rejected = 0;
    QString lastReason;          // of the queued frame that failed last
    std::int64_t nextTryMs = 0;  // the earliest next try of a queued frame; 0 without one
  };
  Summary summary();
  // The earliest next try of a queued frame, if any.
  std::optional<std::int64_t> nextDueMs();
  std::optional<FrameState> stateOf(const ShareKey& key);

  // Adds the previous version's files, given as their texts, in one transaction: queued frames
  // stay queued (due at once), sent keys win over queue and refusals, refusals keep their reason.
  Result<> importOldTexts(QByteArrayView queue, QByteArrayView sent, QByteArrayView rejected,
                          std::int64_t nowMs);

 private:
  Error fail(const char* doing) const;
  bool prepare();
  void importOldFiles(const QString& folder);
  StoredFrame rowOf(const SqliteStatement& row) const;
  Result<> setState(std::int64_t id, std::int64_t nowMs, FrameState state, std::int64_t nextTryMs,
                    bool serverWait, const QString& reason, bool countAttempt);

  QString path_;
  ClaimOwner owner_;
  SqliteDb db_;
  bool open_ = false;
  Error openError_;

  SqliteStatement insert_, stateByKey_, claimsHeld_, freeClaims_, dueFrames_, claim_, setState_,
      release_;
};

}  // namespace brx1
