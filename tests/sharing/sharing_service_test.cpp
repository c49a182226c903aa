// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The sharing service against a real HTTP server on 127.0.0.1 that the test starts.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "brx1_version.h"
#include "sharing/share_store.h"
#include "sharing/sharing_service.h"
#include "tests/support/http_test_server.h"

namespace brx1 {
namespace {

using namespace std::chrono_literals;
using test::CannedReply;
using test::HttpTestServer;
using test::WaitUntil;

// The most an endless body can put in flight on loopback before our reader, having read its bound,
// stops it: what the kernel's socket buffers may hold at their largest (the reader's receive
// buffer grows with the traffic up to tcp_rmem's largest, 32 MiB on some machines), over 16 MiB
// for our reader's own part. A reader that kept reading an endless body would pass it within
// a tenth of a second on loopback.
qint64 EndlessBodyBound() {
  // The third field of tcp_rmem and of tcp_wmem is the largest size each buffer may reach; a file
  // that is missing or shaped otherwise adds 0.
  qint64 kernel = 0;
  for (const char* limits : {"/proc/sys/net/ipv4/tcp_rmem", "/proc/sys/net/ipv4/tcp_wmem"}) {
    QFile file(QString::fromLatin1(limits));
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    kernel += fields.size() == 3 ? fields[2].toLongLong() : 0;
  }
  // 16 << 20 is 16 MiB, the reader's own share.
  return kernel + (qint64{16} << 20);
}

const UtcDate kPassDate = UtcDate(2026y / 12 / 13);
constexpr const char* kPayload = "43CC40805A12300186A07F00";

// The last field false marks the frame as no repeat; OnlyValidFramesWithATimeAreShared shows that
// a repeat is not shared.
ShareFrame Frame(std::chrono::minutes minuteOfDay, const char* payload = kPayload) {
  return {payload, UtcTime(kPassDate) + minuteOfDay, false};
}

// Everything a service said, signal by signal, for as long as this lives.
struct Heard {
  std::vector<QString> shared, queued, rejected, printed, storeErrors, warnings;
  int settled = 0;
  QObject context;

  explicit Heard(SharingService& service) {
    auto keyAndReason = [](std::vector<QString>& list) {
      // Queued and rejected entries are recorded as "key | reason".
      return [&list](const QString& key, const QString& reason) {
        list.push_back(key + QStringLiteral(" | ") + reason);
      };
    };
    QObject::connect(&service, &SharingService::frameShared, &context,
                     [this](const QString& key) { shared.push_back(key); });
    QObject::connect(&service, &SharingService::frameQueued, &context, keyAndReason(queued));
    QObject::connect(&service, &SharingService::frameRejected, &context, keyAndReason(rejected));
    QObject::connect(&service, &SharingService::requestPrinted, &context,
                     [this](const QString& text) { printed.push_back(text); });
    QObject::connect(&service, &SharingService::storeError, &context, [this](const Error& error) {
      storeErrors.push_back(QString::fromStdString(error.message));
    });
    QObject::connect(&service, &SharingService::warning, &context,
                     [this](const QString& message) { warnings.push_back(message); });
    QObject::connect(&service, &SharingService::settled, &context, [this] { ++settled; });
  }
};

class Sharing : public ::testing::Test {
 protected:
  void SetUp() override {
    // Straight to 127.0.0.1, whatever proxy the environment names.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    ASSERT_TRUE(folder_.isValid());
    ASSERT_TRUE(server_.listening());
  }

  // The catalogue number is part of every key, so another number gives different frames for the
  // same payload and time.
  SharingStation station(const QUrl& url, int noradId = 99401) const {
    return {url, noradId, QStringLiteral("PA3XYZ"), 52.37, 4.9};
  }

  // The command line's way: one try per frame in a run.
  SharingOptions options() const {
    SharingOptions o;
    o.storeFolder = folder_.path();
    o.requestDeadline = 10s;
    // A queued frame waits for a later run, so each frame gets one POST in a run.
    o.retryWhileRunning = false;
    return o;
  }

  // The window's way: quick retries for the test.
  SharingOptions retryingOptions() const {
    SharingOptions o = options();
    o.retryWhileRunning = true;
    o.firstRetryDelay = 20ms;
    // This is short enough that one test can see several retries.
    o.longestRetryDelay = 200ms;
    return o;
  }

  std::unique_ptr<SharingService> makeService(const SharingOptions& o, const QUrl& url) {
    return std::make_unique<SharingService>(station(url), o);
  }
  std::unique_ptr<SharingService> makeService(const SharingOptions& o) {
    return makeService(o, server_.url());
  }

  // The store as another program sees it.
  std::optional<StoredFrame> stored(const ShareFrame& frame, int noradId = 99401) const {
    ShareStore store(folder_.path(), ClaimOwner{0, "test"});
    const std::optional<ShareKey> key = ParseShareKey(KeyOf(frame, noradId));
    for (const StoredFrame& row : store.unsentFrames())
      if (row.key == *key) return row;
    if (store.stateOf(*key) == FrameState::kSent) return StoredFrame{.state = FrameState::kSent};
    return std::nullopt;
  }
  std::optional<FrameState> stateOf(const ShareFrame& frame) const {
    const std::optional<StoredFrame> row = stored(frame);
    return row ? std::optional(row->state) : std::nullopt;
  }

  static std::string KeyOf(const ShareFrame& frame, int noradId = 99401) {
    // Only for frames that have a time: frame.time is dereferenced.
    return ShareKeyText({noradId, *frame.time, frame.payload});
  }

  QTemporaryDir folder_;
  HttpTestServer server_;
};

TEST_F(Sharing, PostsTheFormAfterItIsStored) {
  const ShareFrame frame = Frame(12h + 34min);
  const std::string key = KeyOf(frame);
  std::optional<FrameState> stateWhenReceived;
  // This runs when the server receives the POST, so it sees the store as it stood while the
  // request was in flight.
  server_.onRequest = [&](const test::ReceivedRequest&) { stateWhenReceived = stateOf(frame); };

  auto service = makeService(options());
  Heard heard(*service);
  service->submit(std::span(&frame, 1));
  ASSERT_TRUE(WaitUntil([&] { return service->isSettled(); }));

  ASSERT_EQ(server_.requests().size(), 1u);
  const test::ReceivedRequest& request = server_.requests().front();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/api/telemetry/");
  EXPECT_EQ(request.headers.value("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.headers.value("user-agent"), QByteArray("brx1-decoder/") + kVersion);
  EXPECT_FALSE(request.headers.contains("authorization"));
  // The body must match what MakeSidsRequest builds for the same station, payload and time.
  EXPECT_EQ(request.body, MakeSidsRequest(station(server_.url()), kPayload, *frame.time).body);

  // A crash while the request was under way would have lost nothing.
  EXPECT_EQ(stateWhenReceived, FrameState::kSending);
  EXPECT_EQ(stateOf(frame), FrameState::kSent);
  EXPECT_EQ(heard.shared, std::vector<QString>{QString::fromStdString(key)});
  EXPECT_EQ(heard.settled, 1);
  EXPECT_TRUE(heard.storeErrors.empty());
  EXPECT_TRUE(heard.warnings.empty());  // 127.0.0.1 is this machine
  // One shared frame uses the singular.
  EXPECT_EQ(SharingStatusText(service->counters()).toStdString(), "1 frame shared");
}

TEST_F(Sharing, AnswersDecideSharedRejectedOrQueued) {
  // A port that nothing listens on: the connection is refused.
  QUrl refused;
  {
    HttpTestServer closed;
    // The server is destroyed at the end of the block, so its port refuses connections.
    refused = closed.url();
  }
  using Body = CannedReply::Body;
  enum Outcome { kShared, kRejected, kQueued };
  // A 2xx answer shares the frame and a 4xx other than 429 rejects it; a 5xx, a 429, a redirect,
  // no complete answer within the deadline, a reset or a refused connection leave it queued. The
  // 300 ms deadline appears in the reasons as 0.3 s.
  const struct {
    const char* name;
    CannedReply reply;
    bool refuse;
    Outcome outcome;
    const char* reason;
  } cases[] = {
      {"201", {201, "", true}, false, kShared, ""},
      {"204 is success too", {204, "", true}, false, kShared, ""},
      {"400 with the server's reason",
       {400, R"({"frame": ["This field is required."]})", true},
       false,
       kRejected,
       "server answered 400: {\"frame\": [\"This field is required.\"]}"},
      {"404", {404, "", true}, false, kRejected, "server answered 404"},
      {"500", {500, "boom", true}, false, kQueued, "server answered 500: boom"},
      {"503", {503, "", true}, false, kQueued, "server answered 503"},
      {"429", {429, "", true}, false, kQueued, "server answered 429"},
      {"a redirect keeps the frame for the user to set the address",
       {301, "", true, "Location: https://new.example/api/\r\n"},
       false,
       kQueued,
       "moved to https://new.example/api/: set SIDS_URL"},
      {"control characters of a server reach nobody raw",
       {400, "\x1b]0;owned\x07\x1b[2Jgone\xc2\x9b", true},
       false,
       kRejected,
       "server answered 400: \\x1B]0;owned\\x07\\x1B[2Jgone\\u009B"},
      {"no answer", {201, "", false}, false, kQueued, "no complete answer within 0.3 s"},
      {"a trickling body",
       {500, "", true, {}, Body::kTrickle},
       false,
       kQueued,
       "no complete answer within 0.3 s"},
      {"an endless refusal",
       {500, "", true, {}, Body::kEndless},
       false,
       kQueued,
       "server answered 500 with more than 64 KiB"},
      {"an endless acceptance is an acceptance",
       {201, "", true, {}, Body::kEndless},
       false,
       kShared,
       ""},
      {"a reset after the request",
       {201, "", true, {}, Body::kReset},
       false,
       kQueued,
       "the connection closed after the request was sent"},
      {"refused", {}, true, kQueued, "Connection refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    HttpTestServer server({c.reply});
    SharingOptions o = options();
    o.storeFolder = folder.path();
    o.requestDeadline = 300ms;
    const ShareFrame frame = Frame(12h + 34min);
    const QString key = QString::fromStdString(KeyOf(frame));
    auto service = makeService(o, c.refuse ? refused : server.url());
    Heard heard(*service);
    service->submit(std::span(&frame, 1));
    ASSERT_TRUE(WaitUntil([&] { return service->isSettled(); }));
    // Without this wait, a second POST that arrived after settled would go unseen.
    test::RunEventsFor(50ms);  // time for a second POST, were one sent

    // One attempt, one POST; however much the server sends, only a bounded part of it is read.
    EXPECT_EQ(server.requests().size(), c.refuse ? 0u : 1u);
    // An endless body must be stopped early, or the served bytes would pass the bound within a
    // tenth of a second.
    EXPECT_LT(server.bodyBytesServed(), EndlessBodyBound());
    const SharingCounters& counters = service->counters();
    // Each counter is compared with a bool, so it must be exactly 1 for the case's outcome and 0
    // otherwise.
    EXPECT_EQ(counters.shared, c.outcome == kShared);
    EXPECT_EQ(counters.rejected, c.outcome == kRejected);
    EXPECT_EQ(counters.queued, c.outcome == kQueued);
    EXPECT_EQ(counters.sending, 0);
    ShareStore store(folder.path(), ClaimOwner{0, "test"});
    const std::vector<StoredFrame> unsent = store.unsentFrames();
    switch (c.outcome) {
      case kShared:
        EXPECT_EQ(heard.shared.size(), 1u);
        EXPECT_TRUE(unsent.empty());
        break;
      case kRejected:
        ASSERT_EQ(heard.rejected.size(), 1u);
        EXPECT_EQ(heard.rejected[0].toStdString(), (key + " | ").toStdString() + c.reason);
        ASSERT_EQ(unsent.size(), 1u);
        EXPECT_EQ(unsent[0].state, FrameState::kRejected);
        EXPECT_EQ(unsent[0].reason.toStdString(), c.reason);
        break;
      case kQueued:
        ASSERT_EQ(heard.queued.size(), 1u);
        EXPECT_EQ(heard.queued[0].toStdString(), (key + " | ").toStdString() + c.reason);
        ASSERT_EQ(unsent.size(), 1u);
        EXPECT_EQ(unsent[0].state, FrameState::kQueued);
        // A queued frame counts the one attempt it has had.
        EXPECT_EQ(unsent[0].attempts, 1);
        EXPECT_EQ(counters.lastReason.toStdString(), c.reason);
        break;
    }
    EXPECT_TRUE(heard.storeErrors.empty());
  }
}

// Seconds and HTTP dates are both honoured, any wait is capped at 3600 s, and an answer without
// Retry-After gets the program's own 30 s pause, which is not the server's.
TEST_F(Sharing, RetryAfterDecidesTheNextTryUpToAnHour) {
  const struct {
    const char* name;
    CannedReply reply;
    std::int64_t waitSeconds;  // to the next try
    bool serverWait;
  } cases[] = {
      {"seconds", {503, "", true, "Retry-After: 120\r\n"}, 120, true},
      // The date, a minute ahead, is written as the case starts (see below).
      {"a date", {429, "", true, "Retry-After: DATE\r\n"}, 60, true},
      {"more than an hour", {429, "", true, "Retry-After: 86400\r\n"}, 3600, true},
      {"none: the program's own pause", {503, "", true}, 30, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    // Written now rather than before the loop, so that the earlier cases' time on a loaded
    // machine does not eat into the minute.
    CannedReply reply = c.reply;
    // DATE in the canned header is replaced by an RFC 2822 date one minute ahead.
    reply.headers.replace(
        "DATE", QDateTime::currentDateTimeUtc().addSecs(60).toString(Qt::RFC2822Date).toLatin1());
    HttpTestServer server({reply});
    SharingOptions o = options();
    o.storeFolder = folder.path();
    auto service = makeService(o, server.url());
    const ShareFrame frame = Frame(12h);
    const std::int64_t before = QDateTime::currentMSecsSinceEpoch();
    service->submit(std::span(&frame, 1));
    ASSERT_TRUE(WaitUntil([&] { return service->isSettled(); }));
    const std::int64_t after = QDateTime::currentMSecsSinceEpoch();
    const std::vector<StoredFrame> unsent = ShareStore(folder.path(), {0, "test"}).unsentFrames();
    ASSERT_EQ(unsent.size(), 1u);
    // An HTTP date has whole seconds.
    EXPECT_GE(unsent[0].nextTryMs, before + c.waitSeconds * 1000 - 1000);
    EXPECT_LE(unsent[0].nextTryMs, after + c.waitSeconds * 1000);
    EXPECT_EQ(unsent[0].serverWait, c.serverWait);
  }
}

TEST_F(Sharing, RefusedFrameIsNotTriedAgainUntilTheUserSays) {
  server_.setReplies({{400, "bad", true}, {201, "", true}});
  const ShareFrame frame = Frame(12h);
  auto service = makeService(retryingOptions());
  service->submit(std::span(&frame, 1));
  ASSERT_TRUE(WaitUntil([&] { return service->counters().rejected == 1; }));
  EXPECT_EQ(service->submit(std::span(&frame, 1))[0].kind,
            SharingService::Submitted::kRejectedBefore);
  // 300 ms is longer than the longest retry pause of 200 ms, so a retry would have posted by now.
  test::RunEventsFor(300ms);  // longer than the longest retry pause
  EXPECT_EQ(server_.requests().size(), 1u);

  // The status window's "Retry now" sends it again; "Forget" drops it for good.
  const std::vector<StoredFrame> unsent = service->unsentFrames();
  ASSERT_EQ(unsent.size(), 1u);
  EXPECT_EQ(unsent[0].reason, "server answered 400: bad");
  // Retrying now sends the rejected frame again, and the server's second reply, 201, shares it.
  service->retryNow(std::vector<std::int64_t>{unsent[0].id});
  ASSERT_TRUE(WaitUntil([&] { return service->counters().shared == 1; }));
  EXPECT_EQ(server_.requests().size(), 2u);

  server_.setReplies({{400, "bad", true}});
  const ShareFrame other = Frame(12h + 1min);
  service->submit(std::span(&other, 1));
  ASSERT_TRUE(WaitUntil([&] { return service->counters().rejected == 2; }));
  // Forgetting removes the frame from the store, so it is no longer among the unsent.
  service->forget(std::vector<std::int64_t>{service->unsentFrames().at(0).id});
  EXPECT_TRUE(service->unsentFrames().empty());
}

TEST_F(Sharing, WindowTriesAgainUntilTheServerTakesIt) {
  // The first two replies queue the frame, and the retries send the same body until the 201.
  server_.setReplies({{500, "", true}, {503, "", true}, {201, "", true}});
  auto service = makeService(retryingOptions());
  Heard heard(*service);
  const ShareFrame frame = Frame(12h + 34min);
  service->submit(std::span(&frame, 1));
  ASSERT_TRUE(WaitUntil([&] { return service->counters().shared == 1; }));
  ASSERT_EQ(server_.requests().size(), 3u);
  EXPECT_EQ(server_.requests()[0].body, server_.requests()[2].body);
  EXPECT_EQ(heard.queued.size(), 2u);
  // queued falls back to 0 once the frame is shared.
  EXPECT_EQ(service->counters().queued, 0);
  EXPECT_EQ(stateOf(frame), FrameState::kSent);
}

TEST_F(Sharing, QueueSurvivesARestart) {
  const ShareFrame failed = Frame(12h + 34min);
  const ShareFrame inFlight = Frame(12h + 35min);
  // The first run: one frame fails, the other is under way when the program quits.
  server_.setReplies({{500, "", true}, {201, "", false}});
  {
    auto service = makeService(options());
    service->submit(std::span(&failed, 1));
    ASSERT_TRUE(WaitUntil([&] { return service->counters().queued == 1; }));
    service->submit(std::span(&inFlight, 1));
    // The second reply never answers, so the service is destroyed while that frame is in flight.
    ASSERT_TRUE(WaitUntil([&] { return server_.requests().size() == 2; }));
  }
  EXPECT_EQ(stateOf(failed), FrameState::kQueued);
  // After the service is gone, the frame it was sending is queued again rather than left claimed.
  EXPECT_EQ(stateOf(inFlight), FrameState::kQueued);

  // The next start of either program sends both, exactly as stored.
  server_.setReplies({{201, "", true}});
  auto restarted = makeService(options());
  // start sends what the store holds without any new submit.
  restarted->start();
  ASSERT_TRUE(WaitUntil([&] { return restarted->isSettled(); }));
  EXPECT_EQ(restarted->counters().shared, 2);
  // 2 POSTs from the first run and 2 from this one.
  ASSERT_EQ(server_.requests().size(), 4u);
  // Sent side by side, so in either order.
  auto bodies = [&](std::size_t first) {
    std::vector<QByteArray> pair = {server_.requests()[first].body,
                                    server_.requests()[first + 1].body};
    std::sort(pair.begin(), pair.end());
    return pair;
  };
  EXPECT_EQ(bodies(2), bodies(0));
  EXPECT_EQ(stateOf(failed), FrameState::kSent);
}

TEST_F(Sharing, NoFrameIsPostedTwice) {
  const ShareFrame frame = Frame(12h + 34min);
  {
    auto service = makeService(options());
    const ShareFrame twice[] = {frame, frame};
    // The second copy within one submit is a duplicate and is not stored again.
    EXPECT_EQ(service->submit(twice)[1].kind, SharingService::Submitted::kDuplicate);
    // Still under way: the store holds it as queued.
    EXPECT_EQ(service->submit(std::span(&frame, 1))[0].kind,
              SharingService::Submitted::kQueuedBefore);
    ASSERT_TRUE(WaitUntil([&] { return service->isSettled(); }));
    EXPECT_EQ(service->counters().shared, 1);
  }
  ASSERT_EQ(server_.requests().size(), 1u);

  // After a restart, the same frame is still known; another date or satellite makes new frames.
  auto restarted = makeService(options());
  // The store remembers the frame as sent across a restart, so nothing is sent and the service is
  // settled at once.
  EXPECT_EQ(restarted->submit(std::span(&frame, 1))[0].kind,
            SharingService::Submitted::kSharedBefore);
  EXPECT_TRUE(restarted->isSettled());
  EXPECT_EQ(server_.requests().size(), 1u);

  ShareFrame nextDay = frame;
  *nextDay.time += 24h;
  restarted->submit(std::span(&nextDay, 1));
  SharingService otherSatellite(station(server_.url(), 99402), options());
  otherSatellite.submit(std::span(&frame, 1));
  ASSERT_TRUE(WaitUntil([&] { return restarted->isSettled() && otherSatellite.isSettled(); }));
  // The next day and another catalogue number both make new keys, so each is posted: 3 POSTs in
  // all.
  EXPECT_EQ(server_.requests().size(), 3u);
}

TEST_F(Sharing, OnlyValidFramesWithATimeAreShared) {
  auto service = makeService(options());
  // A lower-case payload is accepted, while a non-hex digit, a short payload and a repeat are not
  // valid; a frame without a time is counted as skipped rather than sent.
  const ShareFrame frames[] = {
      Frame(12h, "43cc40805a12300186a07f00"),  // lower case: shared in upper case
      Frame(12h + 1min, "43CC40805A12300186A07FG0"),
      Frame(12h + 2min, "43CC40805A12300186A07F0"),
      {kPayload, UtcTime(kPassDate) + 12h + 3min, true},  // a repeat
      {"43CC40805A12300186A07F01", std::nullopt, false},
  };
  const std::vector<SharingService::Submitted> submitted = service->submit(frames);
  ASSERT_TRUE(WaitUntil([&] { return service->isSettled(); }));
  ASSERT_EQ(server_.requests().size(), 1u);
  for (const std::size_t invalid : {1, 2, 3})
    EXPECT_EQ(submitted[invalid].kind, SharingService::Submitted::kNotValid) << invalid;
  EXPECT_TRUE(server_.requests()[0].body.contains("&frame=42525831343343433430"));
  const SharingCounters& counters = service->counters();
  EXPECT_EQ(counters.shared, 1);
  EXPECT_EQ(counters.skippedNoTime, 1);
  EXPECT_EQ(SharingStatusText(counters).toStdString(), "1 frame shared, 1 skipped (no time)");
}

TEST_F(Sharing, DryRunPrintsTheRequestsAndChangesNothing) {
  SharingOptions o = options();
  o.dryRun = true;
  const ShareFrame queued = Frame(12h);
  const ShareFrame fresh = Frame(12h + 1min);
  {
    // No store yet: a dry run makes none.
    auto dryRun = makeService(o);
    dryRun->submit(std::span(&fresh, 1));
    EXPECT_EQ(dryRun->counters().printed, 1);
    // A dry run leaves the folder empty, so it creates no store.
    EXPECT_TRUE(QDir(folder_.path()).isEmpty());
  }
  server_.setReplies({{500, "", true}});
  {
    auto service = makeService(options());
    service->submit(std::span(&queued, 1));
    ASSERT_TRUE(WaitUntil([&] { return service->isSettled(); }));
  }
  // The real run's 500 left the frame queued with a changedMs to compare against.
  const std::optional<StoredFrame> before = stored(queued);
  ASSERT_TRUE(before);

  auto dryRun = makeService(o);
  Heard heard(*dryRun);
  dryRun->start();
  const ShareFrame frames[] = {fresh, fresh, queued};
  const auto results = dryRun->submit(frames);
  EXPECT_EQ(results[1].kind, SharingService::Submitted::kDuplicate);
  EXPECT_EQ(results[2].kind, SharingService::Submitted::kQueuedBefore);
  EXPECT_TRUE(dryRun->isSettled());
  test::RunEventsFor(100ms);

  const SharingStation s = station(server_.url());
  // start printed the stored frame first, then submit printed the new one once.
  EXPECT_EQ(heard.printed, (std::vector<QString>{
                               SidsRequestText(MakeSidsRequest(s, kPayload, *queued.time)),
                               SidsRequestText(MakeSidsRequest(s, kPayload, *fresh.time)),
                           }));
  EXPECT_EQ(server_.requests().size(), 1u);  // the first run's only
  // The dry run did not touch the stored row, and it stored nothing for the new frame.
  EXPECT_EQ(stored(queued)->changedMs, before->changedMs);
  EXPECT_FALSE(stored(fresh));
}

// Two programs at once (the window open, the command line run beside it): a frame the one could
// not send, the other takes over once its pause is over.
TEST_F(Sharing, AnotherProgramsQueuedFrameIsTakenOver) {
  server_.setReplies({{500, "", true}, {201, "", true}});
  auto window = makeService(retryingOptions());
  window->start();
  SharingOptions commandLineOptions = options();
  commandLineOptions.firstRetryDelay = 20ms;
  auto commandLine = makeService(commandLineOptions);
  const ShareFrame frame = Frame(12h);
  // The window claims the frame at once, so the command line's submit finds it already queued and
  // does not post it.
  EXPECT_EQ(window->submit(std::span(&frame, 1))[0].kind, SharingService::Submitted::kSending);
  EXPECT_EQ(commandLine->submit(std::span(&frame, 1))[0].kind,
            SharingService::Submitted::kQueuedBefore);
  ASSERT_TRUE(WaitUntil([&] { return window->counters().shared == 1; }));
  // Exactly 2 POSTs with the same body: the 500 answer and the 201 that shared it.
  EXPECT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(server_.requests()[0].body, server_.requests()[1].body);
  EXPECT_TRUE(commandLine->isSettled());
}

TEST_F(Sharing, AStoreThatCannotBeWrittenPostsNothing) {
  // The database's place is taken by a folder: nothing can open it, not even as root.
  ASSERT_TRUE(QDir(folder_.path()).mkdir(kShareStoreFile));
  auto service = makeService(options());
  Heard heard(*service);
  // start reports that the store cannot be opened.
  EXPECT_FALSE(service->start());
  const ShareFrame frame = Frame(12h);
  // Nothing that cannot be stored is posted.
  EXPECT_EQ(service->submit(std::span(&frame, 1))[0].kind, SharingService::Submitted::kNotStored);
  test::RunEventsFor(100ms);
  EXPECT_TRUE(server_.requests().empty());
  ASSERT_EQ(heard.storeErrors.size(), 1u);
  // The failure is reported once, and it names the database file.
  EXPECT_TRUE(heard.storeErrors[0].contains(kShareStoreFile)) << heard.storeErrors[0].toStdString();
}

TEST_F(Sharing, AnUnencryptedServerIsNamedOnce) {
  auto service = makeService(options(), QUrl("http://db.example.org/api/telemetry/"));
  Heard heard(*service);
  service->start();
  // Starting twice still gives a single warning.
  service->start();
  ASSERT_EQ(heard.warnings.size(), 1u);
  EXPECT_TRUE(heard.warnings[0].contains("not encrypted")) << heard.warnings[0].toStdString();

  const struct {
    const char* url;
    bool inClear;
  } cases[] = {
      {"http://db.example.org/", true},   {"http://10.0.0.1/", true},
      {"https://db.example.org/", false}, {"http://localhost:8000/", false},
      {"http://127.0.0.1:8000/", false},  {"http://[::1]:8000/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SendsInClear(QUrl(c.url)), c.inClear) << c.url;
}

TEST(SharingStatus, Text) {
  // at is built in local time, and the status is expected to show the same 12:41.
  const std::int64_t at = QDateTime(QDate(2026, 12, 13), QTime(12, 41)).toMSecsSinceEpoch();
  const struct {
    SharingCounters counters;
    // Counters that are zero are left out, except the shared count, which is always shown; "frame"
    // is singular for 1 and plural otherwise.
    const char* text;
  } cases[] = {
      {{}, "0 frames shared"},
      {{.shared = 12, .queued = 1}, "12 frames shared, 1 queued"},
      {{.shared = 1, .sending = 2, .rejected = 1, .skippedNoTime = 3},
       "1 frame shared, 2 sending, 1 rejected, 3 skipped (no time)"},
      {{.printed = 6}, "0 frames shared, 6 printed (dry run)"},
      {{.shared = 7, .queued = 1, .lastReason = "server answered 503", .nextTryMs = at},
       "7 frames shared, 1 queued: server answered 503, next try 12:41"},
  };
  for (const auto& c : cases) EXPECT_EQ(SharingStatusText(c.counters).toStdString(), c.text);
}

}  // namespace
}  // namespace brx1
