// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "sharing/sharing_service.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "decode/channel_table.h"
#include "sharing/printable_reason.h"

namespace brx1 {
namespace {

using std::chrono::milliseconds;

// How many claimed frames wait beside those in flight: one claim (a transaction) serves several
// requests, and a program that ends gives back few.
constexpr int kClaimedAhead = 16;
// The window refreshes the store's counts at most this often while answers pour in.
constexpr std::int64_t kSummaryEveryMs = 500;

std::int64_t NowMs() {
  return QDateTime::currentMSecsSinceEpoch();
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The payload of a frame that may be shared: 24 hexadecimal digits, upper case.
std::optional<std::string> SharedPayload(const ShareFrame& frame) {
  // Only frames the scanner did not mark as repeats, of exactly kPayloadLength characters that are
  // all hexadecimal digits of either case, are shared; anything else gives none, and submit()
  // leaves that frame's result as kNotValid.
  if (frame.repeat || frame.payload.size() != static_cast<std::size_t>(kPayloadLength) ||
      !std::all_of(frame.payload.begin(), frame.payload.end(), IsHexDigit))
    return std::nullopt;
  std::string payload = frame.payload;
  // Lower-case digits are raised so that "43cc…" and "43CC…" give the same share key and the same
  // frame digits in the request.
  for (char& c : payload)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return payload;
}

// A request body that can be read once only: should the network layer want to send the request
// again by itself (it does so after a connection reset), it cannot rewind this and fails the
// request instead, so that one attempt is one POST.
class OneShotBody : public QIODevice {
 public:
  // The device is opened read-only here because the network layer reads the body from an already
  // open device.
  OneShotBody(QByteArray data, QObject* parent) : QIODevice(parent), data_(std::move(data)) {
    open(QIODevice::ReadOnly);
  }
  bool isSequential() const override { return true; }
  // Rewinding is allowed only before the first byte is read; once readData has handed anything
  // out, reset() fails, and so does any automatic resend the network layer tries.
  bool reset() override { return !taken_ && QIODevice::reset(); }
  qint64 bytesAvailable() const override {
    // The bytes left in data_ plus whatever QIODevice's own buffer still holds.
    return data_.size() - position_ + QIODevice::bytesAvailable();
  }
  bool atEnd() const override { return position_ >= data_.size(); }
  qint64 size() const override { return data_.size(); }

 protected:
  // Copies at most `most` bytes from position_ onward and returns 0 once all of data_ has been
  // read.
  qint64 readData(char* out, qint64 most) override {
    const qint64 count = std::min(most, data_.size() - position_);
    if (count <= 0) return 0;
    std::memcpy(out, data_.constData() + position_, static_cast<std::size_t>(count));
    position_ += count;
    taken_ = true;
    return count;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray data_;
  qint64 position_ = 0;
  bool taken_ = false;
};

// Retry-After in seconds or as an HTTP date; none when absent or unreadable.
std::optional<std::int64_t> RetryAfterMs(const QByteArray& value, std::int64_t nowMs) {
  const QByteArray text = value.trimmed();
  if (text.isEmpty()) return std::nullopt;
  bool number = false;
  // A plain number is seconds: "120" gives 120000 ms, while a negative number gives none. Any
  // other text is tried as a date.
  const qlonglong seconds = text.toLongLong(&number);
  if (number) return seconds < 0 ? std::nullopt : std::optional<std::int64_t>(seconds * 1000);
  // An HTTP date in RFC 2822 form; a date already past gives a wait of 0 rather than a negative
  // one.
  const QDateTime at = QDateTime::fromString(QString::fromLatin1(text), Qt::RFC2822Date);
  if (!at.isValid()) return std::nullopt;
  return std::max<std::int64_t>(0, at.toMSecsSinceEpoch() - nowMs);
}

// What one finished reply amounts to. kind picks which store mark is written. waitMs is set only
// for 429 and 503 answers that carry a readable Retry-After.
struct Answer {
  enum Kind { kShared, kRefused, kTryAgain } kind;
  QString reason;                           // for the user, printable
  std::optional<std::int64_t> waitMs = {};  // the server's Retry-After
};

}  // namespace

QString SharingStatusText(const SharingCounters& counters) {
  QStringList parts;
  parts << (counters.shared == 1 ? QStringLiteral("1 frame shared")
                                 : QStringLiteral("%1 frames shared").arg(counters.shared));
  // The parts after the first appear in this fixed order, each only when non-zero: shared 1 and
  // queued 2 with reason "server answered 503" give "1 frame shared, 2 queued: server answered
  // 503, next try 12:41".
  const std::pair<int, const char*> others[] = {
      {counters.sending, "%1 sending"},           {counters.queued, "%1 queued"},
      {counters.rejected, "%1 rejected"},         {counters.skippedNoTime, "%1 skipped (no time)"},
      {counters.printed, "%1 printed (dry run)"},
  };
  for (const auto& [count, text] : others)
    if (count != 0) parts << QString::fromLatin1(text).arg(count);
  QString text = parts.join(QStringLiteral(", "));
  // The reason and the next try are shown only while something is queued, so a stale reason never
  // follows a queue that has emptied.
  if (counters.queued > 0 && !counters.lastReason.isEmpty()) {
    text += QStringLiteral(": ") + counters.lastReason;
    if (counters.nextTryMs > 0)
      text += QStringLiteral(", next try %1")
                  .arg(QDateTime::fromMSecsSinceEpoch(counters.nextTryMs).toString("HH:mm"));
  }
  return text;
}

bool SendsInClear(const QUrl& url) {
  if (url.scheme() != u"http") return false;
  const QString host = url.host();
  const QHostAddress address(host);
  return host != u"localhost" && !(!address.isNull() && address.isLoopback());
}

SharingService::SharingService(SharingStation station, SharingOptions options, QObject* parent)
    : QObject(parent), station_(std::move(station)), options_(std::move(options)) {
  retryTimer_.setSingleShot(true);
  connect(&retryTimer_, &QTimer::timeout, this, [this] {
    // Clearing queueEmpty_ makes claimMore ask the store again, even after an earlier claim came
    // back short or failed.
    queueEmpty_ = false;
    claimMore();
    // A timer may fire a little early, before anything is due: it is set again, never dropped.
    if (isSettled()) scheduleRetry();
  });
}

SharingService::~SharingService() {
  // Frames in flight are not being tried any more: free them for the next start at once.
  for (auto it = inFlight_.begin(); it != inFlight_.end(); ++it) {
    // Disconnecting first keeps abort() from reaching onReplyFinished, which would otherwise write
    // retry marks for these frames while the service is being destroyed.
    it.key()->disconnect(this);
    it.key()->abort();
    it.key()->deleteLater();
  }
  // Nobody is left to tell when this fails, and the next program frees a gone program's claims.
  if (store_ && !options_.dryRun) (void)store_->releaseClaims();
}

bool SharingService::start() {
  // A later call neither warns again nor claims again; it only reports whether the store is
  // usable.
  if (started_) return store_ && store_->isOpen();
  started_ = true;
  // claimDue uses this as its cut-off when retryWhileRunning is off.
  startedMs_ = NowMs();
  if (SendsInClear(station_.serverUrl))
    emit warning(QStringLiteral("SIDS_URL %1 is not encrypted: the callsign, the station's place "
                                "and the frames cross the network in clear")
                     .arg(station_.serverUrl.toString()));
  const QString folder =
      options_.storeFolder.isEmpty() ? DefaultShareFolder() : options_.storeFolder;
  // A dry run writes nothing, so it only reads a store that is already there.
  if (!options_.dryRun || QFile::exists(folder + u'/' + QLatin1StringView(kShareStoreFile)))
    store_ = std::make_unique<ShareStore>(folder);
  // In a dry run with no store file, store_ stays null and the run goes on with nothing to read.
  if (store_ && !store_->isOpen()) {
    emit storeError(store_->openError());
    return false;
  }
  if (options_.dryRun) {
    // What a real run would try first.
    if (store_)
      for (const StoredFrame& frame : store_->unsentFrames())
        if (frame.state == FrameState::kQueued) {
          ++counters_.printed;
          emit requestPrinted(SidsRequestText(frame.request));
        }
    // Forces a summary read so the first countersChanged shows the store's queue.
    updateCounters(true);
    return true;
  }
  claimMore();
  scheduleRetry();
  return true;
}

std::vector<SharingService::Submitted> SharingService::submit(std::span<const ShareFrame> frames) {
  // A dry run goes on even when start() failed, since it writes nothing; otherwise a false start
  // leaves every storable frame as kNotStored.
  const bool usable = start() || options_.dryRun;
  // kNotValid is the default, so frames that SharedPayload rejects need no further step.
  std::vector<Submitted> results(frames.size(), Submitted{Submitted::kNotValid, {}});
  std::vector<ShareStore::NewFrame> added;
  std::vector<std::size_t> addedAt;  // the index in `frames` of each of `added`
  std::unordered_set<std::string> inThisCall;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const ShareFrame& frame = frames[i];
    const std::optional<std::string> payload = SharedPayload(frame);
    if (!payload) continue;  // results[i] says kNotValid
    if (!frame.time) {
      ++counters_.skippedNoTime;
      results[i].kind = Submitted::kNoTime;
      continue;
    }
    // The key is the satellite, the frame's time and the upper-cased payload; the same key is used
    // for duplicates in this call, for the store's duplicates and for the signals.
    ShareKey key{station_.noradId, *frame.time, *payload};
    std::string keyText = ShareKeyText(key);
    results[i].key = QString::fromStdString(keyText);
    if (!inThisCall.insert(keyText).second) {
      results[i].kind = Submitted::kDuplicate;
      continue;
    }
    SidsRequest request = MakeSidsRequest(station_, key.payload, key.time);
    if (options_.dryRun) {
      // A dry run only reads the store: known frames report their earlier fate and are not
      // printed, and new ones are printed but never added.
      const std::optional<FrameState> state = store_ ? store_->stateOf(key) : std::nullopt;
      if (state) {
        results[i].kind = *state == FrameState::kSent       ? Submitted::kSharedBefore
                          : *state == FrameState::kRejected ? Submitted::kRejectedBefore
                                                            : Submitted::kQueuedBefore;
        continue;
      }
      ++counters_.printed;
      results[i].kind = Submitted::kPrinted;
      emit requestPrinted(SidsRequestText(request));
      continue;
    }
    // added and addedAt stay parallel, so the store's n-th result goes back to frames[addedAt[n]].
    added.push_back({std::move(key), std::move(request)});
    addedAt.push_back(i);
  }
  if (!added.empty()) {
    // Without a usable store this stays an error, and every frame that would have been added
    // becomes kNotStored without a storeError.
    Result<std::vector<ShareStore::AddResult>> stored = Error{};  // no store: nothing stored
    if (usable) stored = store_->add(added, NowMs());
    if (!stored) {
      // Nothing is posted that is not on disk.
      if (usable) emit storeError(stored.error());
      for (const std::size_t i : addedAt) results[i].kind = Submitted::kNotStored;
    } else {
      for (std::size_t n = 0; n < added.size(); ++n) {
        Submitted& result = results[addedAt[n]];
        switch ((*stored)[n].kind) {
          // A new row the store has already claimed for this program goes straight to pending_ as
          // kSending, with no second claimDue.
          case ShareStore::Added::kClaimed: {
            result.kind = Submitted::kSending;
            StoredFrame frame;
            frame.id = (*stored)[n].id;
            frame.key = std::move(added[n].key);
            frame.request = std::move(added[n].request);
            frame.state = FrameState::kSending;
            pending_.push_back(std::move(frame));
            continue;
          }
          case ShareStore::Added::kSentBefore:
            result.kind = Submitted::kSharedBefore;
            break;
          case ShareStore::Added::kQueuedBefore:
            result.kind = Submitted::kQueuedBefore;
            break;
          case ShareStore::Added::kRejectedBefore:
            result.kind = Submitted::kRejectedBefore;
            break;
        }
      }
    }
  }
  // Called even when nothing was added, so counters still update, for example skippedNoTime.
  sendPending();
  return results;
}

void SharingService::claimMore() {
  if (!store_ || !store_->isOpen() || options_.dryRun || queueEmpty_) return;
  // The target is requestsInFlight + kClaimedAhead frames held in total. With 4 in flight and 16
  // ahead, 3 pending and 4 in flight give want = 20 − 3 − 4 = 13.
  const int want = options_.requestsInFlight + kClaimedAhead - static_cast<int>(pending_.size()) -
                   static_cast<int>(inFlight_.size());
  // Small top-ups are skipped while work is pending, to spare a store transaction. With
  // requestsInFlight 4, 14 pending and 4 in flight give want 2 ≤ 2, so nothing is claimed.
  if (want <= options_.requestsInFlight / 2 && !pending_.empty()) return;
  // The command line tries every frame queued before it started, whatever its pause.
  const auto claimed = store_->claimDue(NowMs(), want, options_.retryWhileRunning ? 0 : startedMs_);
  if (!claimed) {
    emit storeError(claimed.error());
    queueEmpty_ = true;  // until the retry timer or the user asks again
    return;
  }
  // A short claim means no more frames are due yet, and claiming pauses until the retry timer or
  // retryNow clears the flag.
  queueEmpty_ = static_cast<int>(claimed->size()) < want;
  for (const StoredFrame& frame : *claimed) pending_.push_back(frame);
  // This recursion through sendPending ends. Either queueEmpty_ is now set, or pending_ holds at
  // least kClaimedAhead frames after posting, which is no fewer than requestsInFlight, so
  // sendPending does not call back.
  sendPending();
}

void SharingService::sendPending() {
  while (!pending_.empty() && inFlight_.size() < options_.requestsInFlight) {
    StoredFrame frame = std::move(pending_.front());
    pending_.pop_front();
    post(std::move(frame));
  }
  // pending_ is refilled as it drops below one round of requests.
  if (pending_.size() < static_cast<std::size_t>(options_.requestsInFlight)) claimMore();
  updateCounters();
}

void SharingService::post(StoredFrame frame) {
  QNetworkRequest request(frame.request.url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(kSidsContentType));
  request.setHeader(QNetworkRequest::UserAgentHeader, SidsUserAgent());
  // The stated length matches OneShotBody::size(), since the body is a sequential device.
  request.setHeader(QNetworkRequest::ContentLengthHeader, frame.request.body.size());
  // One POST per attempt: HTTP/1.1 on a connection of its own, and a body the network layer
  // cannot rewind to send again (OneShotBody).
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
  // Redirects are not followed, so a 3xx reaches onReplyFinished as a status and the frame stays
  // queued.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  // The body has no parent until the reply exists; parenting it to the reply keeps it alive for
  // the whole upload and deletes it with the reply.
  auto* body = new OneShotBody(frame.request.body, nullptr);
  QNetworkReply* reply = network_.post(request, body);
  body->setParent(reply);
  // The reply never holds more than the longest answer read, however much the server sends.
  reply->setReadBufferSize(kMaxReplyBody + 1);
  inFlight_.insert(reply, Flight{std::move(frame)});
  // The timer is a child of the reply and dies with it. timedOut is set before abort() so that
  // onReplyFinished reports the deadline and not a plain network error.
  auto* deadline = new QTimer(reply);
  deadline->setSingleShot(true);
  connect(deadline, &QTimer::timeout, this, [this, reply] {
    const auto it = inFlight_.find(reply);
    if (it == inFlight_.end() || reply->isFinished()) return;
    it->timedOut = true;
    reply->abort();
  });
  deadline->start(options_.requestDeadline);
  // metaDataChanged carries the status as soon as the headers arrive, before any body.
  connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { checkReply(reply); });
  connect(reply, &QNetworkReply::readyRead, this, [this, reply] { checkReply(reply); });
  connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
}

void SharingService::checkReply(QNetworkReply* reply) {
  const auto it = inFlight_.find(reply);
  if (it == inFlight_.end() || reply->isFinished()) return;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // The status is stored in the Flight so it survives the abort that follows.
  if (status.isValid()) it->status = status.toInt();
  // Accepted: the status is the server's word, and the rest of its answer is not needed.
  if (it->status >= 200 && it->status < 300) {
    reply->abort();
    return;
  }
  // The read buffer holds kMaxReplyBody + 1 bytes, so more than kMaxReplyBody available means the
  // answer is too long.
  if (reply->bytesAvailable() > kMaxReplyBody) {
    it->tooLong = true;
    reply->abort();
  }
}

void SharingService::onReplyFinished(QNetworkReply* reply) {
  // The reply is freed later in every case, even when it is no longer in inFlight_.
  reply->deleteLater();
  const auto it = inFlight_.find(reply);
  if (it == inFlight_.end()) return;
  Flight flight = std::move(*it);
  inFlight_.erase(it);
  const std::int64_t now = NowMs();
  // The fallback covers replies whose headers came only with finished.
  if (flight.status == 0) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) flight.status = status.toInt();
  }

  Answer answer{Answer::kTryAgain, {}};
  const int status = flight.status;
  // The body is read only when a status arrived, the answer fit and the reply is still open; it
  // takes up to 64 KiB with whitespace collapsed, giving for example "server answered 503: busy".
  const QString words = status == 0 || flight.tooLong || !reply->isOpen()
                            ? QString()
                            : QString::fromUtf8(reply->read(kMaxReplyBody)).simplified();
  const QString server = words.isEmpty()
                             ? QStringLiteral("server answered %1").arg(status)
                             : QStringLiteral("server answered %1: %2").arg(status).arg(words);
  // 2xx is tested first, so a reply aborted after acceptance still counts as shared. A too-long
  // answer then takes precedence over the deadline.
  if (status >= 200 && status < 300) {
    answer = {Answer::kShared, {}};
  } else if (flight.tooLong) {
    answer.reason = QStringLiteral("server answered %1 with more than %2 KiB")
                        .arg(status)
                        .arg(kMaxReplyBody / 1024);
  } else if (flight.timedOut) {
    answer.reason = QStringLiteral("no complete answer within %1 s")
                        .arg(options_.requestDeadline.count() / 1000.0);
  } else if (status == 0) {
    // With no status there was no answer. OneShotBody turns a connection reset after sending into
    // ContentReSendError.
    answer.reason = reply->error() == QNetworkReply::ContentReSendError
                        ? QStringLiteral("the connection closed after the request was sent")
                        : reply->errorString();
  } else if (status >= 300 && status < 400) {
    answer.reason = QStringLiteral("moved to %1: set SIDS_URL")
                        .arg(reply->header(QNetworkRequest::LocationHeader).toUrl().toString());
  } else if (status == 429 || status == 503) {
    answer.reason = server;
    answer.waitMs = RetryAfterMs(reply->rawHeader("Retry-After"), now);
  } else if (status >= 400 && status < 500 && status != 408) {
    answer = {Answer::kRefused, server};
  } else {
    answer.reason = server;
  }
  answer.reason = PrintableReason(answer.reason);

  const QString key = QString::fromStdString(ShareKeyText(flight.frame.key));
  switch (answer.kind) {
    case Answer::kShared:
      // A reply exists only for frames claimed from store_, so store_ is set here.
      reportStoreError(store_->markSent(flight.frame.id, now));
      ++counters_.shared;
      emit frameShared(key);
      break;
    case Answer::kRefused:
      reportStoreError(store_->markRejected(flight.frame.id, now, answer.reason));
      ++counters_.rejected;
      emit frameRejected(key, answer.reason);
      break;
    case Answer::kTryAgain: {
      const bool serverWait = answer.waitMs.has_value();
      const std::int64_t wait =
          serverWait ? std::min<std::int64_t>(*answer.waitMs, options_.longestServerWait.count())
                     : backOffMs(flight.frame.attempts + 1);
      reportStoreError(
          store_->markRetry(flight.frame.id, now, now + wait, serverWait, answer.reason));
      // This keeps the status line's reason current until the next summary read.
      counters_.lastReason = answer.reason;
      emit frameQueued(key, answer.reason);
      break;
    }
  }
  sendPending();
  // The timer is armed only once nothing is pending or in flight; until then replies keep driving
  // claims.
  if (isSettled()) scheduleRetry();
}

std::int64_t SharingService::backOffMs(int attempts) const {
  milliseconds pause = options_.firstRetryDelay;
  // Doubling per attempt: with 30 s first and 30 min longest, attempt 3 gives 120 s, and attempt 7
  // reaches 1920 s and is cut to 1800 s.
  for (int i = 1; i < attempts && pause < options_.longestRetryDelay; ++i) pause *= 2;
  return std::min(pause, options_.longestRetryDelay).count();
}

void SharingService::scheduleRetry() {
  if (!options_.retryWhileRunning || options_.dryRun || !store_ || !store_->isOpen()) return;
  // The earliest frame due, and at the longest pause a look for frames other programs left.
  std::int64_t wait = options_.longestRetryDelay.count();
  if (const std::optional<std::int64_t> due = store_->nextDueMs())
    wait = std::clamp<std::int64_t>(*due - NowMs(), 0, wait);
  retryTimer_.start(milliseconds(wait));
}

void SharingService::reportStoreError(const Result<>& written) {
  if (!written) emit storeError(written.error());
}

void SharingService::updateCounters(bool refreshSummary) {
  counters_.sending = static_cast<int>(pending_.size()) + static_cast<int>(inFlight_.size());
  const bool settledNow = isSettled();
  const std::int64_t now = NowMs();
  // The store summary is read at most every 500 ms while answers pour in, but always when forced
  // or settled.
  if (store_ && store_->isOpen() &&
      (refreshSummary || settledNow || now - summaryReadMs_ >= kSummaryEveryMs)) {
    summaryReadMs_ = now;
    const ShareStore::Summary summary = store_->summary();
    counters_.queued = summary.queued;
    counters_.nextTryMs = summary.nextTryMs;
    // An empty reason in the summary keeps the one set from the last reply; a queue of zero clears
    // it.
    if (!summary.lastReason.isEmpty()) counters_.lastReason = summary.lastReason;
    if (summary.queued == 0) counters_.lastReason.clear();
  }
  // countersChanged fires only when some field differs from what was last emitted.
  if (counters_ != emittedCounters_) {
    emittedCounters_ = counters_;
    emit countersChanged(counters_);
  }
  // wasSettled_ starts true, so settled() fires only after work was under way and then ended.
  const bool becameSettled = settledNow && !wasSettled_;
  wasSettled_ = settledNow;
  if (becameSettled) emit settled();
}

std::vector<StoredFrame> SharingService::unsentFrames() {
  // Opens the store when needed, so the status window can list frames before anything was
  // submitted.
  start();
  return store_ ? store_->unsentFrames() : std::vector<StoredFrame>();
}

void SharingService::retryNow(std::span<const std::int64_t> ids) {
  if (!start() || options_.dryRun) return;
  reportStoreError(store_->retryNow(ids));
  // The store has just made these frames due, so the short-claim flag must not stop claimMore.
  queueEmpty_ = false;
  claimMore();
  updateCounters(true);
}

void SharingService::forget(std::span<const std::int64_t> ids) {
  if (!start() || options_.dryRun) return;
  reportStoreError(store_->forget(ids));
  updateCounters(true);
}

}  // namespace brx1
