// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Shares decoded beacon frames with a telemetry server, one SiDS request per frame, and loses
// none: every frame is written to the queue on disk before its request goes out, and leaves it
// only when the server has answered for good.
//
//   - 2xx: shared; its key goes to the sent list, so it is never posted again.
//   - 4xx (but 408 and 429) and 3xx: refused for good; reported with the server's reason and kept
//     in the rejected list. Trying again would only be refused again.
//   - no answer, a network error, 408, 429, 5xx: stays queued and is tried again: with growing
//     pauses while the program runs (the window), and at the next start of either program.
//
// The command line makes one try per frame in a run (retryWhileRunning false) and waits for
// settled() before it exits; the window submits its whole input after every edit with
// submitInput(), and only frames it has not seen before are posted.
//
// Programs running side by side share the folder: one of them keeps the queue (retries it), and
// a frame a program is sending carries its claim in the queue, so that no other posts it too.
#pragma once

#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "decode/frame_times.h"
#include "settings/settings.h"
#include "sharing/share_store.h"

class QNetworkReply;

namespace brx1 {

// One decoded frame as sharing takes it.
struct ShareFrame {
  std::string payload;          // the 24 characters after "BRX1", as the scanner gives them
  std::optional<UtcTime> time;  // its full UTC time (FrameClock, FrameTimes); none: not shared
  bool repeat = false;          // a pass scan's repeat of a frame: never shared
};

struct SharingCounters {
  int shared = 0;    // accepted by the server in this run
  int sending = 0;   // being sent, or about to be
  int queued = 0;    // on disk, waiting for the next try
  int rejected = 0;  // refused by the server in this run (see rejectedFrames())
  // Not posted. For submitInput() these count the current input; otherwise every frame given.
  int skippedNoTime = 0;  // no full UTC time
  int notValid = 0;       // a payload that is not 24 hexadecimal digits, or a repeat
  int duplicates = 0;     // sent, queued or refused before
  int printed = 0;        // dry run: requests printed in place of sent
  bool operator==(const SharingCounters&) const = default;
};

// "12 frames shared, 1 queued": what the window's status line shows. Parts that are zero are
// left out, but for the first.
QString SharingStatusText(const SharingCounters& counters);

struct SharingOptions {
  QString storeFolder;  // where the queue and the lists live; DefaultShareFolder() when empty
  // A request that moves no data for this long counts as failed (queued, tried again).
  std::chrono::milliseconds requestTimeout{30000};
  // Print requests (requestPrinted) in place of sending them; nothing is written to disk.
  bool dryRun = false;
  // Try failed frames again while running, after firstRetryDelay, doubling up to
  // longestRetryDelay; the program that keeps the queue also looks at it at that longest pause
  // for frames other programs left. Off: one try per frame in a run.
  bool retryWhileRunning = true;
  std::chrono::milliseconds firstRetryDelay{30000};
  std::chrono::milliseconds longestRetryDelay{30 * 60 * 1000};
  int requestsInFlight = 4;  // at most this many requests at once
};

class SharingService : public QObject {
  Q_OBJECT

 public:
  SharingService(SharingStation station, SharingOptions options, QObject* parent = nullptr);
  // Requests still in flight are dropped; their frames stay queued for the next start.
  ~SharingService() override;

  // Reads what earlier runs left and sends the queued frames (when no other running program
  // keeps the queue). The first submit starts the service when this was not called.
  void start();

  // What submit() did with each frame given, in the same order.
  struct Submitted {
    enum Kind {
      kSending,   // queued on disk and under way: frameShared, frameQueued or frameRejected follows
      kPrinted,   // dry run: its request was printed
      kNotValid,  // not 24 hexadecimal digits, or a repeat
      kNoTime,    // no full UTC time
      kSharedBefore,  // accepted by the server before (by any run of either program)
      kQueuedBefore,  // waiting in the queue, from an earlier run or another program
      kDuplicate      // the same frame (payload and time) was submitted before in this run
    } kind;
    QString key;  // ShareKeyText of the frame, as the signals name it; empty without a time
  };

  // Shares the frames not shared before. A batch is written to the queue in one go, so a caller
  // with many frames at once (a chunk of a log) should pass them together.
  std::vector<Submitted> submit(std::span<const ShareFrame> frames);
  Submitted submit(const ShareFrame& frame) { return submit(std::span(&frame, 1)).front(); }

  // The window's whole input after an edit: like submit(), but the counts of frames not posted
  // are those of this input.
  void submitInput(std::span<const ShareFrame> frames);

  const SharingCounters& counters() const { return counters_; }
  // Nothing in flight and nothing waiting to be sent now (frames waiting for a retry may remain).
  bool isSettled() const { return pending_.empty() && inFlight_.isEmpty(); }

  // The frames servers refused, oldest first (from disk, so those of earlier runs too).
  std::vector<RejectedFrame> rejectedFrames() const;
  void clearRejected();

 signals:
  void countersChanged(const brx1::SharingCounters& counters);
  void frameShared(const QString& key);
  // Not sent this time; stays queued. `reason` says why ("Connection refused", "HTTP 503 ...").
  void frameQueued(const QString& key, const QString& reason);
  // Refused for good by the server; `reason` holds its status and words.
  void frameRejected(const QString& key, const QString& reason);
  // Dry run: the request that would have been sent (SidsRequestText).
  void requestPrinted(const QString& text);
  // The queue or a list could not be written; sharing goes on.
  void storeError(const QString& message);
  // isSettled() became true. It is not sent when nothing was under way: check isSettled() first.
  void settled();

 private:
  struct Entry {
    QueuedFrame frame;
    bool busy = false;                          // waiting in pending_ or in flight
    int failures = 0;                           // tries that failed in this run
    std::chrono::steady_clock::time_point due;  // of the next try
  };

  void retryQueue();
  void sendPending();
  void post(const std::string& key, Entry& entry);
  void onReplyFinished(QNetworkReply* reply);
  void renewClaimsIfDue(const Entry& next);
  void scheduleRetry();
  void writeQueue(std::span<const QueuedFrame> added = {});
  void reportStoreError(const QString& message);
  void updateCounters();

  SharingStation station_;
  SharingOptions options_;
  ShareStore store_;
  QNetworkAccessManager network_;
  bool started_ = false;

  std::unordered_set<std::string> sent_;            // keys on the sent list (all programs)
  std::unordered_set<std::string> seen_;            // keys posted, printed or refused in this run
  std::unordered_map<std::string, Entry> entries_;  // frames of the queue this program tries
  std::deque<std::string> pending_;                 // keys to send now, in order
  QHash<QNetworkReply*, std::string> inFlight_;
  bool wasSettled_ = true;
  bool keepsQueue_ = false;  // this program retries the queue (ShareStore::tryToKeepQueue)

  // Queue changes not yet on disk: they only lose a claim or keep a frame the sent list has.
  std::unordered_map<std::string, QueuedFrame> queueChanges_;
  std::unordered_set<std::string> queueRemovals_;
  QTimer queueWriteTimer_;
  QTimer retryTimer_;

  SharingCounters counters_;
  SharingCounters emittedCounters_;  // as countersChanged last gave them
};

}  // namespace brx1
