// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "sharing/sharing_service.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>

#include <algorithm>
#include <utility>

#include "decode/channel_table.h"

namespace brx1 {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Changes that only free a claim or drop a frame the sent list already has wait this long, so
// that a burst of answers makes one write of the queue, not one each.
constexpr milliseconds kQueueWriteDelay{1000};
// How long a program's claim on the frames it is sending lasts. Renewed while it sends; a
// program that ends frees its claims, and one that crashes holds them this long at most.
constexpr milliseconds kClaimLease{10 * 60 * 1000};
// Words of a server's answer kept for a message.
constexpr qsizetype kReasonLength = 300;

std::int64_t NowMs() {
  return QDateTime::currentMSecsSinceEpoch();
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The payload of a frame that may be shared: 24 hexadecimal digits, upper case.
std::optional<std::string> SharedPayload(const ShareFrame& frame) {
  if (frame.repeat || frame.payload.size() != static_cast<std::size_t>(kPayloadLength) ||
      !std::all_of(frame.payload.begin(), frame.payload.end(), IsHexDigit))
    return std::nullopt;
  std::string payload = frame.payload;
  for (char& c : payload)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return payload;
}

struct Answer {
  enum Kind { kShared, kRefused, kTryAgain } kind;
  int status;      // HTTP status, 0 without one
  QString reason;  // for the user
};

Answer ReadAnswer(QNetworkReply& reply, milliseconds timeout) {
  const QVariant statusValue = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!statusValue.isValid()) {
    // No answer at all: the network, the name, the connection, TLS or the time limit.
    const bool timedOut = reply.error() == QNetworkReply::OperationCanceledError ||
                          reply.error() == QNetworkReply::TimeoutError;
    return {Answer::kTryAgain, 0,
            timedOut ? QStringLiteral("no answer within %1 s").arg(timeout.count() / 1000.0)
                     : reply.errorString()};
  }
  const int status = statusValue.toInt();
  QString reason = QStringLiteral("HTTP %1 %2")
                       .arg(status)
                       .arg(reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                       .trimmed();
  if (status >= 200 && status < 300) return {Answer::kShared, status, reason};
  const QString words = QString::fromUtf8(reply.read(4 * kReasonLength)).simplified();
  if (!words.isEmpty()) reason += QStringLiteral(": ") + words.left(kReasonLength);
  if (status >= 300 && status < 400) {
    // A redirected POST may come back as a GET that "succeeds": the address is the user's to fix.
    reason += QStringLiteral(" (the server moved to %1; set SIDS_URL to it)")
                  .arg(reply.header(QNetworkRequest::LocationHeader).toUrl().toString());
    return {Answer::kRefused, status, reason};
  }
  // A timeout, too many requests or a server's fault pass; anything else the server means.
  if (status >= 400 && status < 500 && status != 408 && status != 429)
    return {Answer::kRefused, status, reason};
  return {Answer::kTryAgain, status, reason};
}

}  // namespace

QString SharingStatusText(const SharingCounters& counters) {
  QStringList parts;
  parts << (counters.shared == 1 ? QStringLiteral("1 frame shared")
                                 : QStringLiteral("%1 frames shared").arg(counters.shared));
  const std::pair<int, const char*> others[] = {
      {counters.sending, "%1 sending"},           {counters.queued, "%1 queued"},
      {counters.rejected, "%1 rejected"},         {counters.skippedNoTime, "%1 skipped (no time)"},
      {counters.printed, "%1 printed (dry run)"},
  };
  for (const auto& [count, text] : others)
    if (count != 0) parts << QString::fromLatin1(text).arg(count);
  return parts.join(QStringLiteral(", "));
}

SharingService::SharingService(SharingStation station, SharingOptions options, QObject* parent)
    : QObject(parent),
      station_(std::move(station)),
      options_(std::move(options)),
      store_(options_.storeFolder.isEmpty() ? DefaultShareFolder() : options_.storeFolder) {
  // Answers are judged as they come: a redirect is reported, not followed (see ReadAnswer).
  network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  queueWriteTimer_.setSingleShot(true);
  queueWriteTimer_.setInterval(kQueueWriteDelay);
  connect(&queueWriteTimer_, &QTimer::timeout, this, [this] { writeQueue(); });
  retryTimer_.setSingleShot(true);
  connect(&retryTimer_, &QTimer::timeout, this, &SharingService::retryQueue);
}

SharingService::~SharingService() {
  // Frames in flight are not being tried any more: free them for the next start at once.
  for (auto it = inFlight_.begin(); it != inFlight_.end(); ++it) {
    it.key()->disconnect(this);
    it.key()->abort();
  }
  for (auto& [key, entry] : entries_) {
    if (!entry.busy || options_.dryRun) continue;
    entry.frame.claimedUntilMs = 0;
    queueChanges_[key] = entry.frame;
  }
  if (!options_.dryRun) writeQueue();
}

void SharingService::start() {
  if (started_) return;
  started_ = true;
  store_.readNewSent(sent_);
  retryQueue();
}

void SharingService::submitInput(std::span<const ShareFrame> frames) {
  counters_.skippedNoTime = counters_.notValid = counters_.duplicates = 0;
  submit(frames);
}

std::vector<SharingService::Submitted> SharingService::submit(std::span<const ShareFrame> frames) {
  start();
  // Another program may have shared or queued some of them since.
  store_.readNewSent(sent_);
  std::unordered_set<std::string> queuedByOthers;
  for (const QueuedFrame& frame : store_.readQueue())
    queuedByOthers.insert(ShareKeyText(frame.key));
  std::vector<Submitted> results;
  results.reserve(frames.size());
  std::vector<QueuedFrame> added;
  for (const ShareFrame& frame : frames) {
    const std::optional<std::string> payload = SharedPayload(frame);
    if (!payload) {
      ++counters_.notValid;
      results.push_back({Submitted::kNotValid, {}});
      continue;
    }
    if (!frame.time) {
      ++counters_.skippedNoTime;
      results.push_back({Submitted::kNoTime, {}});
      continue;
    }
    const ShareKey key{station_.noradId, *frame.time, *payload};
    std::string keyText = ShareKeyText(key);
    const Submitted::Kind before = sent_.contains(keyText)   ? Submitted::kSharedBefore
                                   : seen_.contains(keyText) ? Submitted::kDuplicate
                                   : entries_.contains(keyText) || queuedByOthers.contains(keyText)
                                       ? Submitted::kQueuedBefore
                                       : Submitted::kSending;
    if (before != Submitted::kSending) {
      ++counters_.duplicates;
      results.push_back({before, QString::fromStdString(keyText)});
      continue;
    }
    seen_.insert(keyText);
    const SidsRequest request = MakeSidsRequest(station_, key.payload, key.time);
    if (options_.dryRun) {
      ++counters_.printed;
      results.push_back({Submitted::kPrinted, QString::fromStdString(keyText)});
      emit requestPrinted(SidsRequestText(request));
      continue;
    }
    results.push_back({Submitted::kSending, QString::fromStdString(keyText)});
    const QueuedFrame queued{key, request, NowMs() + kClaimLease.count()};
    added.push_back(queued);
    entries_.emplace(keyText, Entry{queued, true, 0, Clock::now()});
    pending_.push_back(std::move(keyText));
  }
  // On disk before any of them is sent.
  if (!added.empty()) writeQueue(added);
  sendPending();
  return results;
}

void SharingService::retryQueue() {
  if (options_.dryRun) {
    // What a real run would retry first.
    for (const QueuedFrame& frame : store_.readQueue()) {
      std::string key = ShareKeyText(frame.key);
      if (frame.claimedUntilMs > NowMs() || sent_.contains(key) || !seen_.insert(key).second)
        continue;
      ++counters_.printed;
      emit requestPrinted(SidsRequestText(frame.request));
    }
    updateCounters();
    return;
  }
  keepsQueue_ = store_.tryToKeepQueue();
  writeQueue();  // so that the file holds this program's view before it is read
  store_.readNewSent(sent_);
  const auto now = Clock::now();
  std::vector<QueuedFrame> claimed;
  std::unordered_set<std::string> inFile;
  for (const QueuedFrame& frame : store_.readQueue()) {
    std::string key = ShareKeyText(frame.key);
    if (sent_.contains(key)) {
      queueRemovals_.insert(key);  // shared, and the program ended before it said so here
      continue;
    }
    inFile.insert(key);
    if (!keepsQueue_) continue;
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      // Another program's frame, or one of an earlier run: taken over once nobody tries it.
      if (frame.claimedUntilMs > NowMs() || seen_.contains(key)) continue;
      it = entries_.emplace(key, Entry{frame, false, 0, now}).first;
    }
    Entry& entry = it->second;
    if (entry.busy || entry.due > now) continue;
    entry.busy = true;
    entry.frame.claimedUntilMs = NowMs() + kClaimLease.count();
    claimed.push_back(entry.frame);
    queueChanges_.erase(key);
    pending_.push_back(std::move(key));
  }
  // What another program finished has left the queue.
  std::erase_if(entries_, [&](const auto& item) {
    return !item.second.busy && !inFile.contains(item.first);
  });
  writeQueue(claimed);
  sendPending();
  scheduleRetry();
}

void SharingService::sendPending() {
  while (!pending_.empty() && inFlight_.size() < options_.requestsInFlight) {
    const std::string key = std::move(pending_.front());
    pending_.pop_front();
    const auto it = entries_.find(key);
    if (it != entries_.end()) post(key, it->second);
  }
  updateCounters();
}

void SharingService::post(const std::string& key, Entry& entry) {
  renewClaimsIfDue(entry);
  QNetworkRequest request(entry.frame.request.url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(kSidsContentType));
  request.setHeader(QNetworkRequest::UserAgentHeader, SidsUserAgent());
  request.setTransferTimeout(static_cast<int>(options_.requestTimeout.count()));
  QNetworkReply* reply = network_.post(request, entry.frame.request.body);
  inFlight_.insert(reply, key);
  connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
}

void SharingService::renewClaimsIfDue(const Entry& next) {
  // A long batch outlasts a claim: renew all of them together, now and then.
  if (next.frame.claimedUntilMs > NowMs() + kClaimLease.count() / 2) return;
  std::vector<QueuedFrame> renewed;
  for (auto& [key, entry] : entries_) {
    if (!entry.busy) continue;
    entry.frame.claimedUntilMs = NowMs() + kClaimLease.count();
    queueChanges_.erase(key);
    renewed.push_back(entry.frame);
  }
  writeQueue(renewed);
}

void SharingService::onReplyFinished(QNetworkReply* reply) {
  reply->deleteLater();
  const std::string key = inFlight_.take(reply);
  const auto it = entries_.find(key);
  if (it == entries_.end()) return;
  const Answer answer = ReadAnswer(*reply, options_.requestTimeout);
  const QString keyText = QString::fromStdString(key);
  switch (answer.kind) {
    case Answer::kShared:
      // The sent list first: it wins over the queue should the program end before that is
      // written.
      sent_.insert(key);
      reportStoreError(store_.appendSent(it->second.frame.key));
      entries_.erase(it);
      queueChanges_.erase(key);
      queueRemovals_.insert(key);
      if (!queueWriteTimer_.isActive()) queueWriteTimer_.start();
      ++counters_.shared;
      emit frameShared(keyText);
      break;
    case Answer::kRefused:
      reportStoreError(
          store_.addRejected({it->second.frame.key, NowMs(), answer.status, answer.reason}));
      entries_.erase(it);
      queueChanges_.erase(key);
      queueRemovals_.insert(key);
      writeQueue();  // at once: only the queue knows it is done
      ++counters_.rejected;
      emit frameRejected(keyText, answer.reason);
      break;
    case Answer::kTryAgain: {
      Entry& entry = it->second;
      entry.busy = false;
      ++entry.failures;
      milliseconds pause = options_.firstRetryDelay;
      for (int i = 1; i < entry.failures && pause < options_.longestRetryDelay; ++i) pause *= 2;
      entry.due = Clock::now() + std::min(pause, options_.longestRetryDelay);
      // Free for the program that keeps the queue, should that be another one.
      entry.frame.claimedUntilMs = 0;
      queueChanges_[key] = entry.frame;
      if (!queueWriteTimer_.isActive()) queueWriteTimer_.start();
      emit frameQueued(keyText, answer.reason);
      break;
    }
  }
  sendPending();
  scheduleRetry();
}

void SharingService::scheduleRetry() {
  if (!options_.retryWhileRunning || options_.dryRun) return;
  // The earliest frame due, and at the longest pause a look for frames other programs left (or,
  // for a program that does not keep the queue, whether it may keep it now).
  auto next = Clock::now() + options_.longestRetryDelay;
  if (keepsQueue_)
    for (const auto& [key, entry] : entries_)
      if (!entry.busy) next = std::min(next, entry.due);
  const auto wait = std::chrono::ceil<milliseconds>(next - Clock::now());
  retryTimer_.start(std::max(wait, milliseconds(0)));
}

void SharingService::writeQueue(std::span<const QueuedFrame> added) {
  if (queueChanges_.empty() && queueRemovals_.empty() && added.empty()) return;
  std::vector<QueuedFrame> frames;
  frames.reserve(queueChanges_.size() + added.size());
  for (const auto& [key, frame] : queueChanges_) frames.push_back(frame);
  frames.insert(frames.end(), added.begin(), added.end());
  reportStoreError(store_.updateQueue(frames, queueRemovals_));
  queueChanges_.clear();
  queueRemovals_.clear();
  queueWriteTimer_.stop();
}

void SharingService::reportStoreError(const QString& message) {
  if (!message.isEmpty()) emit storeError(message);
}

void SharingService::updateCounters() {
  counters_.sending = static_cast<int>(pending_.size()) + static_cast<int>(inFlight_.size());
  counters_.queued = static_cast<int>(std::count_if(
      entries_.begin(), entries_.end(), [](const auto& item) { return !item.second.busy; }));
  if (counters_ != emittedCounters_) {
    emittedCounters_ = counters_;
    emit countersChanged(counters_);
  }
  const bool settledNow = isSettled();
  const bool becameSettled = settledNow && !wasSettled_;
  wasSettled_ = settledNow;
  if (becameSettled) {
    writeQueue();  // the disk up to date for a program about to end
    emit settled();
  }
}

std::vector<RejectedFrame> SharingService::rejectedFrames() const {
  return store_.readRejected();
}

void SharingService::clearRejected() {
  reportStoreError(store_.clearRejected());
}

}  // namespace brx1
