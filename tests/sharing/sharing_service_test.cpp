// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The sharing service against a real HTTP server on 127.0.0.1 that the test starts.
#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkProxy>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "brx1_version.h"
#include "sharing/sharing_service.h"
#include "tests/support/http_test_server.h"

namespace brx1 {
namespace {

using namespace std::chrono_literals;
using test::CannedReply;
using test::HttpTestServer;
using test::WaitUntil;

const UtcDate kPassDate = UtcDate(2026y / 12 / 13);
constexpr const char* kPayload = "43CC40805A12300186A07F00";

ShareFrame Frame(std::chrono::minutes minuteOfDay, const char* payload = kPayload) {
  return {payload, UtcTime(kPassDate) + minuteOfDay, false};
}

// Everything a service said, signal by signal, for as long as this lives.
struct Heard {
  std::vector<QString> shared, queued, rejected, printed, storeErrors;
  int settled = 0;
  QObject context;

  explicit Heard(SharingService& service) {
    auto keyAndReason = [](std::vector<QString>& list) {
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
    QObject::connect(&service, &SharingService::storeError, &context,
                     [this](const QString& message) { storeErrors.push_back(message); });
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

  SharingStation station(const QUrl& url, int noradId = 99401) const {
    return {url, noradId, QStringLiteral("PA3XYZ"), 52.37, 4.9};
  }

  // The command line's way: one try per frame in a run.
  SharingOptions options() const {
    SharingOptions o;
    o.storeFolder = folder_.path();
    o.requestTimeout = 10s;
    o.retryWhileRunning = false;
    return o;
  }

  // The window's way: quick retries for the test.
  SharingOptions retryingOptions() const {
    SharingOptions o = options();
    o.retryWhileRunning = true;
    o.firstRetryDelay = 20ms;
    o.longestRetryDelay = 200ms;
    return o;
  }

  std::unique_ptr<SharingService> makeService(const SharingOptions& o, const QUrl& url) {
    return std::make_unique<SharingService>(station(url), o);
  }
  std::unique_ptr<SharingService> makeService(const SharingOptions& o) {
    return makeService(o, server_.url());
  }

  QByteArray file(const char* name) const {
    QFile f(folder_.filePath(QLatin1StringView(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  static std::string KeyOf(const ShareFrame& frame, int noradId = 99401) {
    return ShareKeyText({noradId, *frame.time, frame.payload});
  }

  QTemporaryDir folder_;
  HttpTestServer server_;
};

TEST_F(Sharing, PostsTheFormAfterItIsOnDisk) {
  const ShareFrame frame = Frame(12h + 34min);
  const std::string key = KeyOf(frame);
  QByteArray queueWhenReceived;
  server_.onRequest = [&](const test::ReceivedRequest&) { queueWhenReceived = file("queue.txt"); };

  auto service = makeService(options());
  Heard heard(*service);
  service->submit(frame);
  ASSERT_TRUE(WaitUntil([&] { return service->isSettled(); }));

  ASSERT_EQ(server_.requests().size(), 1u);
  const test::ReceivedRequest& request = server_.requests().front();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/api/telemetry/");
  EXPECT_EQ(request.headers.value("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.headers.value("user-agent"), QByteArray("brx1-decoder/") + kVersion);
  EXPECT_FALSE(request.headers.contains("authorization"));
  EXPECT_EQ(request.body, MakeSidsRequest(station(server_.url()), kPayload, *frame.time).body);

  // A crash while the request was under way would have lost nothing.
  EXPECT_TRUE(queueWhenReceived.contains(key.c_str())) << queueWhenReceived.toStdString();
  EXPECT_EQ(heard.shared, std::vector<QString>{QString::fromStdString(key)});
  EXPECT_EQ(heard.settled, 1);
  EXPECT_EQ(file("sent.txt").toStdString(), key + "\n");
  EXPECT_EQ(file("queue.txt"), "");
  EXPECT_TRUE(heard.storeErrors.empty());
  EXPECT_EQ(SharingStatusText(service->counters()).toStdString(), "1 frame shared");
}

TEST_F(Sharing, AnswersDecideSharedRejectedOrQueued) {
  // A port that nothing listens on: the connection is refused.
  QUrl refused;
  {
    HttpTestServer closed;
    refused = closed.url();
  }
  enum Outcome { kShared, kRejected, kQueued };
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
       "HTTP 400 Canned: {\"frame\": [\"This field is required.\"]}"},
      {"404", {404, "", true}, false, kRejected, "HTTP 404 Canned"},
      {"500", {500, "boom", true}, false, kQueued, "HTTP 500 Canned: boom"},
      {"503", {503, "", true}, false, kQueued, "HTTP 503"},
      {"429 passes", {429, "", true}, false, kQueued, "HTTP 429"},
      {"no answer", {201, "", false}, false, kQueued, "no answer within 0.3 s"},
      {"refused", {}, true, kQueued, "Connection refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    server_.setReplies({c.reply});
    SharingOptions o = options();
    o.storeFolder = folder.path();
    o.requestTimeout = 300ms;
    const ShareFrame frame = Frame(12h + 34min);
    const QString key = QString::fromStdString(KeyOf(frame));
    auto service = makeService(o, c.refuse ? refused : server_.url());
    Heard heard(*service);
    service->submit(frame);
    ASSERT_TRUE(WaitUntil([&] { return service->isSettled(); }));

    const SharingCounters& counters = service->counters();
    EXPECT_EQ(counters.shared, c.outcome == kShared);
    EXPECT_EQ(counters.rejected, c.outcome == kRejected);
    EXPECT_EQ(counters.queued, c.outcome == kQueued);
    EXPECT_EQ(counters.sending, 0);
    const std::vector<RejectedFrame> rejected = service->rejectedFrames();
    QFile queue(folder.filePath("queue.txt"));
    ASSERT_TRUE(queue.open(QIODevice::ReadOnly));
    const bool stillQueued = queue.readAll().contains(key.toUtf8());
    EXPECT_EQ(stillQueued, c.outcome == kQueued);
    switch (c.outcome) {
      case kShared:
        EXPECT_EQ(heard.shared.size(), 1u);
        break;
      case kRejected:
        ASSERT_EQ(heard.rejected.size(), 1u);
        EXPECT_EQ(heard.rejected[0].toStdString(), (key + " | ").toStdString() + c.reason);
        ASSERT_EQ(rejected.size(), 1u);
        EXPECT_EQ(rejected[0].reason.toStdString(), c.reason);
        EXPECT_EQ(rejected[0].key.time, *frame.time);
        break;
      case kQueued:
        ASSERT_EQ(heard.queued.size(), 1u);
        EXPECT_TRUE(heard.queued[0].startsWith(key + " | " + c.reason))
            << heard.queued[0].toStdString();
        break;
    }
    if (c.outcome != kRejected) {
      EXPECT_TRUE(rejected.empty());
    }
    EXPECT_TRUE(heard.storeErrors.empty());
  }
}

TEST_F(Sharing, RefusedFrameIsNotTriedAgain) {
  server_.setReplies({{400, "bad", true}, {201, "", true}});
  {
    auto service = makeService(retryingOptions());
    service->submit(Frame(12h));
    ASSERT_TRUE(WaitUntil([&] { return service->counters().rejected == 1; }));
    service->submit(Frame(12h));  // the window submits its input again
    test::RunEventsFor(300ms);    // longer than the longest retry pause
    EXPECT_EQ(service->counters().duplicates, 1);
  }
  EXPECT_EQ(server_.requests().size(), 1u);
  auto restarted = makeService(options());
  restarted->start();
  EXPECT_TRUE(restarted->isSettled());
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(restarted->rejectedFrames().size(), 1u);
  restarted->clearRejected();
  EXPECT_TRUE(restarted->rejectedFrames().empty());
}

TEST_F(Sharing, WindowTriesAgainUntilTheServerTakesIt) {
  server_.setReplies({{500, "", true}, {503, "", true}, {201, "", true}});
  auto service = makeService(retryingOptions());
  Heard heard(*service);
  service->submit(Frame(12h + 34min));
  ASSERT_TRUE(WaitUntil([&] { return service->counters().shared == 1; }));
  ASSERT_EQ(server_.requests().size(), 3u);
  EXPECT_EQ(server_.requests()[0].body, server_.requests()[2].body);
  EXPECT_EQ(heard.queued.size(), 2u);
  EXPECT_EQ(service->counters().queued, 0);
  ASSERT_TRUE(WaitUntil([&] { return file("queue.txt").isEmpty(); }));
}

TEST_F(Sharing, QueueSurvivesARestart) {
  const ShareFrame failed = Frame(12h + 34min);
  const ShareFrame inFlight = Frame(12h + 35min);
  // The first run: one frame fails, the other is under way when the program quits.
  server_.setReplies({{500, "", true}, {201, "", false}});
  {
    auto service = makeService(options());
    service->submit(failed);
    ASSERT_TRUE(WaitUntil([&] { return service->counters().queued == 1; }));
    service->submit(inFlight);
    ASSERT_TRUE(WaitUntil([&] { return server_.requests().size() == 2; }));
  }
  const QByteArray queue = file("queue.txt");
  EXPECT_TRUE(queue.contains(KeyOf(failed).c_str()));
  EXPECT_TRUE(queue.contains(KeyOf(inFlight).c_str()));

  // The next start of either program sends both, exactly as queued.
  server_.setReplies({{201, "", true}});
  auto restarted = makeService(options());
  restarted->start();
  ASSERT_TRUE(WaitUntil([&] { return restarted->isSettled(); }));
  EXPECT_EQ(restarted->counters().shared, 2);
  ASSERT_EQ(server_.requests().size(), 4u);
  // Sent side by side, so in either order.
  auto bodies = [&](std::size_t first) {
    std::vector<QByteArray> pair = {server_.requests()[first].body,
                                    server_.requests()[first + 1].body};
    std::sort(pair.begin(), pair.end());
    return pair;
  };
  EXPECT_EQ(bodies(2), bodies(0));
  EXPECT_EQ(file("queue.txt"), "");
}

TEST_F(Sharing, NoFrameIsPostedTwice) {
  const ShareFrame frame = Frame(12h + 34min);
  {
    auto service = makeService(options());
    const ShareFrame twice[] = {frame, frame};
    service->submit(twice);
    service->submit(frame);
    ASSERT_TRUE(WaitUntil([&] { return service->isSettled(); }));
    EXPECT_EQ(service->counters().shared, 1);
    EXPECT_EQ(service->counters().duplicates, 2);
  }
  ASSERT_EQ(server_.requests().size(), 1u);

  // After a restart, the same frame is still known; another date or satellite makes new frames.
  auto restarted = makeService(options());
  restarted->submit(frame);
  EXPECT_EQ(restarted->counters().duplicates, 1);
  EXPECT_TRUE(restarted->isSettled());
  EXPECT_EQ(server_.requests().size(), 1u);

  ShareFrame nextDay = frame;
  *nextDay.time += 24h;
  restarted->submit(nextDay);
  SharingService otherSatellite(station(server_.url(), 99402), options());
  otherSatellite.submit(frame);
  ASSERT_TRUE(WaitUntil([&] { return restarted->isSettled() && otherSatellite.isSettled(); }));
  EXPECT_EQ(server_.requests().size(), 3u);
}

TEST_F(Sharing, OnlyValidFramesWithATimeAreShared) {
  auto service = makeService(options());
  const ShareFrame frames[] = {
      Frame(12h, "43cc40805a12300186a07f00"),  // lower case: shared in upper case
      Frame(12h + 1min, "43CC40805A12300186A07FG0"),
      Frame(12h + 2min, "43CC40805A12300186A07F0"),
      {kPayload, UtcTime(kPassDate) + 12h + 3min, true},  // a repeat
      {"43CC40805A12300186A07F01", std::nullopt, false},
  };
  service->submit(frames);
  ASSERT_TRUE(WaitUntil([&] { return service->isSettled(); }));
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_TRUE(server_.requests()[0].body.contains("&frame=42525831343343433430"));
  const SharingCounters& counters = service->counters();
  EXPECT_EQ(counters.shared, 1);
  EXPECT_EQ(counters.notValid, 3);
  EXPECT_EQ(counters.skippedNoTime, 1);
  EXPECT_EQ(SharingStatusText(counters).toStdString(), "1 frame shared, 1 skipped (no time)");
}

// The window submits its whole input after every edit: only the new frames go out, and the
// counts of frames not posted are those of the input at hand.
TEST_F(Sharing, WindowInputPostsOnlyNewFrames) {
  auto service = makeService(retryingOptions());
  std::vector<ShareFrame> input = {Frame(12h), {kPayload, std::nullopt, false}};
  service->submitInput(input);
  ASSERT_TRUE(WaitUntil([&] { return service->counters().shared == 1; }));
  input.push_back(Frame(12h + 1min));
  service->submitInput(input);
  ASSERT_TRUE(WaitUntil([&] { return service->counters().shared == 2; }));
  service->submitInput(input);
  EXPECT_EQ(service->counters().skippedNoTime, 1);
  EXPECT_EQ(service->counters().duplicates, 2);
  EXPECT_TRUE(service->isSettled());
  EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(Sharing, DryRunPrintsTheRequestsAndChangesNothing) {
  server_.setReplies({{500, "", true}});
  const ShareFrame queued = Frame(12h);
  {
    auto service = makeService(options());
    service->submit(queued);
    ASSERT_TRUE(WaitUntil([&] { return service->isSettled(); }));
  }
  const QByteArray queueBefore = file("queue.txt");

  SharingOptions o = options();
  o.dryRun = true;
  auto dryRun = makeService(o);
  Heard heard(*dryRun);
  const ShareFrame fresh = Frame(12h + 1min);
  dryRun->start();
  dryRun->submit(fresh);
  dryRun->submit(fresh);
  EXPECT_TRUE(dryRun->isSettled());
  test::RunEventsFor(100ms);

  const SharingStation s = station(server_.url());
  EXPECT_EQ(heard.printed, (std::vector<QString>{
                               SidsRequestText(MakeSidsRequest(s, kPayload, *queued.time)),
                               SidsRequestText(MakeSidsRequest(s, kPayload, *fresh.time)),
                           }));
  EXPECT_EQ(dryRun->counters().printed, 2);
  EXPECT_EQ(server_.requests().size(), 1u);  // the first run's only
  EXPECT_EQ(file("queue.txt"), queueBefore);
  EXPECT_FALSE(QFile::exists(folder_.filePath("sent.txt")));
}

// Two programs at once (the window open, the command line run beside it): only the first retries
// the queue, and it takes over what the other could not send.
TEST_F(Sharing, OneProgramKeepsTheQueue) {
  server_.setReplies({{500, "", true}, {201, "", true}});
  auto window = makeService(retryingOptions());
  window->start();
  auto commandLine = makeService(options());
  commandLine->submit(Frame(12h));
  ASSERT_TRUE(WaitUntil([&] { return commandLine->isSettled(); }));
  EXPECT_EQ(commandLine->counters().queued, 1);

  ASSERT_TRUE(WaitUntil([&] { return window->counters().shared == 1; }));
  EXPECT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(server_.requests()[0].body, server_.requests()[1].body);
}

TEST(SharingStatus, Text) {
  const struct {
    SharingCounters counters;
    const char* text;
  } cases[] = {
      {{}, "0 frames shared"},
      {{.shared = 12, .queued = 1}, "12 frames shared, 1 queued"},
      {{.shared = 1, .sending = 2, .rejected = 1, .skippedNoTime = 3},
       "1 frame shared, 2 sending, 1 rejected, 3 skipped (no time)"},
      {{.notValid = 4, .duplicates = 5, .printed = 6}, "0 frames shared, 6 printed (dry run)"},
  };
  for (const auto& c : cases) EXPECT_EQ(SharingStatusText(c.counters).toStdString(), c.text);
}

}  // namespace
}  // namespace brx1
