// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Shares decoded beacon frames with a telemetry server, one SiDS request per frame, and loses
// none: every frame is stored (ShareStore) before its request goes out, and its row says what
// became of it.
//
//   - 2xx: shared, as soon as the status arrives; never posted again.
//   - 4xx but 408 and 429: refused for good, with the server's reason.
//   - 3xx: stays queued, "moved to <address>: set SIDS_URL": the address is the user's to fix, and
//     a redirected POST would come back as a GET that seems to succeed.
//   - 429 and 503: stays queued until the server's Retry-After (seconds or a date, at most an
//     hour); without one, like any other failure:
//   - no answer, a network error, an answer longer than kMaxReplyBody, no complete answer within
//     the deadline, 408, 5xx: stays queued, tried again after a growing pause while the window
//     runs, and at the next start of either program.
//
// One attempt sends one POST: the network layer may not send it again by itself after a reset
// (the body can be read once only), so that a frame a server took but could not answer is not
// posted twice.
//
// The window shares the frames that arrive live (submit()) and keeps trying the queue
// (retryWhileRunning); the command line makes one try per frame in a run and waits for settled()
// before it exits. Programs side by side share the store; its claims keep them from posting a
// frame twice.
#pragma once

#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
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
  std::optional<UtcTime> time;  // its full UTC time; none: not shared
  bool repeat = false;          // a pass scan's repeat of a frame: never shared
};

struct SharingCounters {
  int shared = 0;              // accepted by the server in this run
  int sending = 0;             // being sent by this program, or about to be
  int queued = 0;              // in the store, waiting for a try (of every program)
  int rejected = 0;            // refused by the server in this run
  int skippedNoTime = 0;       // given without a full UTC time
  int printed = 0;             // dry run: requests printed in place of sent
  QString lastReason{};        // why the queued frame that failed last failed
  std::int64_t nextTryMs = 0;  // the earliest next try of a queued frame, since the epoch
  bool operator==(const SharingCounters&) const = default;
};

// "12 frames shared, 1 queued: server answered 503, next try 12:41": the window's status line.
// Parts that are zero are left out, but for the first; the next try is in local time.
QString SharingStatusText(const SharingCounters& counters);

// Whether requests to `url` cross the network unencrypted: http to anything but this machine.
bool SendsInClear(const QUrl& url);

inline constexpr qint64 kMaxReplyBody = 64 * 1024;

struct SharingOptions {
  QString storeFolder;  // where the store lives; DefaultShareFolder() when empty
  // A request with no complete answer by then is aborted and tried again later.
  std::chrono::milliseconds requestDeadline{60000};
  // Print requests (requestPrinted) in place of sending them; the store is only read.
  bool dryRun = false;
  // Try failed frames again while running, after firstRetryDelay, doubling up to
  // longestRetryDelay, and look at the store that often for frames other programs left. Off: one
  // try per frame in a run, queued frames taken whatever their pause (but a server's Retry-After).
  bool retryWhileRunning = true;
  std::chrono::milliseconds firstRetryDelay{30000};
  std::chrono::milliseconds longestRetryDelay{30 * 60 * 1000};
  std::chrono::milliseconds longestServerWait{60 * 60 * 1000};  // a Retry-After is cut to this
  int requestsInFlight = 4;  // at most this many requests at once
};

class SharingService : public QObject {
  Q_OBJECT

 public:
  SharingService(SharingStation station, SharingOptions options, QObject* parent = nullptr);
  // Requests in flight are dropped; their frames go back to the queue, due at once.
  ~SharingService() override;

  // Opens the store and sends the frames that are due. False when the store cannot be used
  // (storeError says why): nothing is posted then. Says once when the server's address is not
  // encrypted (warning). The first submit starts the service when this was not called.
  bool start();

  // What submit() did with each frame given, in the same order.
  struct Submitted {
    enum Kind {
      kSending,         // stored and under way: frameShared, frameQueued or frameRejected follows
      kPrinted,         // dry run: its request was printed
      kNotValid,        // not 24 hexadecimal digits, or a repeat
      kNoTime,          // no full UTC time
      kSharedBefore,    // accepted by the server before (by any run of either program)
      kQueuedBefore,    // in the queue already, or being sent by another program
      kRejectedBefore,  // refused before
      kDuplicate,       // the same frame (payload and time) was given before in this call
      kNotStored        // the store could not be written: not posted
    } kind;
    QString key;  // ShareKeyText of the frame, as the signals name it; empty without a time
  };

  // Shares the frames not shared before. The frames of one call are stored in one transaction,
  // so a caller with many frames at once (a chunk of a log) should pass them together.
  std::vector<Submitted> submit(std::span<const ShareFrame> frames);

  const SharingCounters& counters() const { return counters_; }
  // Nothing in flight and nothing waiting to be sent now (frames waiting for a retry may remain).
  bool isSettled() const { return pending_.empty() && inFlight_.isEmpty(); }

  // For the status window: the frames not shared yet, and the user's buttons.
  std::vector<StoredFrame> unsentFrames();
  void retryNow(std::span<const std::int64_t> ids);
  void forget(std::span<const std::int64_t> ids);

 signals:
  void countersChanged(const brx1::SharingCounters& counters);
  void frameShared(const QString& key);
  // Not shared this time; stays queued. `reason` says why, printable.
  void frameQueued(const QString& key, const QString& reason);
  // Refused for good by the server; `reason` holds its status and words, printable.
  void frameRejected(const QString& key, const QString& reason);
  // Dry run: the request that would have been sent (SidsRequestText).
  void requestPrinted(const QString& text);
  // The store could not be written: the frames concerned are not posted. The error's message
  // is for the user.
  void storeError(const brx1::Error& error);
  // Something the user should know once (an unencrypted server).
  void warning(const QString& message);
  // isSettled() became true. It is not sent when nothing was under way: check isSettled() first.
  void settled();

 private:
  struct Flight {
    StoredFrame frame;
    int status = 0;  // the HTTP status once the headers are in
    bool timedOut = false;
    bool tooLong = false;
  };

  void claimMore();
  void sendPending();
  void post(StoredFrame frame);
  void checkReply(QNetworkReply* reply);
  void onReplyFinished(QNetworkReply* reply);
  void scheduleRetry();
  void reportStoreError(const Result<>& written);
  void updateCounters(bool refreshSummary = false);
  std::int64_t backOffMs(int attempts) const;

  SharingStation station_;
  SharingOptions options_;
  std::unique_ptr<ShareStore> store_;
  QNetworkAccessManager network_;
  bool started_ = false;
  bool queueEmpty_ = false;  // the last claim found no more due frames
  std::int64_t startedMs_ = 0;

  std::deque<StoredFrame> pending_;  // claimed, to post
  QHash<QNetworkReply*, Flight> inFlight_;
  bool wasSettled_ = true;
  QTimer retryTimer_;
  std::int64_t summaryReadMs_ = 0;

  SharingCounters counters_;
  SharingCounters emittedCounters_;  // as countersChanged last gave them
};

}  // namespace brx1
