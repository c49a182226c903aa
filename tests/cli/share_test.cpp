// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// brx1-decode --share against a server of the test's own on 127.0.0.1: the program is started as
// a user starts it, with its configuration and data folders in a temporary home.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/http_test_server.h"

namespace {

using brx1::test::CannedReply;
using brx1::test::HttpTestServer;
using brx1::test::WaitUntil;

}  // namespace

// QStrings in gtest's messages as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
// PrintTo sits in QString's namespace, which these macros open and close, so that gtest finds it
// by argument-dependent lookup when it prints a failed comparison of QStrings.
QT_END_NAMESPACE

namespace {

// exitCode stays -1 when the process did not end normally, such as after a crash or a kill;
// resultOf sets it that way.
struct RunResult {
  int exitCode = -1;
  QString out;
  QString err;
};

// Three frames the server may take, one without a time and one that is not valid, in a log that
// crosses midnight.
constexpr const char* kLog =
    "BRX1 43CC40805A12300186A07F00\n"
    "23:59 UTC BRX1 43CC40805A12300186A07F01\n"
    "23:59 UTC BRX1 43CC40805A1230018GA07F02\n"
    "00:02 UTC BRX1 43CC40805A12300186A07F03\n";

// Each test gets a fresh temporary home and its own server, so the sharing store and the requests
// of one test never reach another.
class ShareCli : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    ASSERT_TRUE(server_.listening());
    // The default configuration points SIDS_URL at the test's server and sets every field that
    // sharing needs; tests that need a different station call writeConfig again.
    writeConfig(QStringLiteral("SIDS_URL = %1\nNORAD_ID = 99401\nCALLSIGN = N0CALL\n"
                               "LATITUDE = 52.37\nLONGITUDE = -4.9\n")
                    .arg(server_.url().toString()));
  }

  void writeConfig(const QString& text) {
    // The folder sits under the XDG_CONFIG_HOME that launch gives the child, so the program reads
    // this conf.ini and no file of the real user.
    QDir().mkpath(home_.filePath("config/brx1-decoder"));
    QFile file(home_.filePath("config/brx1-decoder/conf.ini"));
    // Truncate makes each call replace the whole configuration instead of adding lines to the
    // earlier one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
  }

  // brx1-decode with `arguments`, in the temporary home, started.
  std::unique_ptr<QProcess> launch(const QStringList& arguments, const QByteArray& input = kLog) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With both XDG folders in the temporary home, the sharing store starts empty in each test and
    // persists only between the runs of one test.
    environment.insert("XDG_CONFIG_HOME", home_.filePath("config"));
    environment.insert("XDG_DATA_HOME", home_.filePath("data"));
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"})
      environment.remove(proxy);
    process->setProcessEnvironment(environment);
    process->start(BRX1_DECODE, arguments);
    // A process that failed to start is returned without input, and resultOf then reports it with
    // exitCode -1.
    if (!process->waitForStarted()) return process;
    process->write(input);
    // Closing the write channel gives the program end of input, so it ends once it has read the
    // log.
    process->closeWriteChannel();
    return process;
  }

  static RunResult resultOf(QProcess& process) {
    WaitUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(120));
    // Standard output and error are read only after the process has stopped, so each string holds
    // everything it wrote.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
  }

  // Runs brx1-decode with `arguments` and `input` on standard input, serving requests meanwhile.
  RunResult run(const QStringList& arguments, const QByteArray& input = kLog) {
    return resultOf(*launch(arguments, input));
  }

  QString writeLog(const QString& name, const QByteArray& text) {
    const QString path = home_.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text);
    return path;
  }

  std::vector<QString> sentFrames() const {
    std::vector<QString> frames;
    for (const auto& request : server_.requests()) {
      // The body is read as a URL-encoded form, and the hex frame field is turned back into text,
      // so a frame comes out as its timestamp, a space and BRX1 with its payload.
      const QUrlQuery form(QString::fromLatin1(request.body));
      frames.push_back(
          form.queryItemValue("timestamp", QUrl::FullyDecoded) + " " +
          QString::fromLatin1(QByteArray::fromHex(form.queryItemValue("frame").toLatin1())));
    }
    return frames;
  }

  QTemporaryDir home_;
  HttpTestServer server_;
};

TEST_F(ShareCli, SharesEachValidFrameOnceAndSaysWhatBecameOfEach) {
  const RunResult first = run({"--share", "--date", "2026-12-31"});
  EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
  // Of kLog's four frames, only frames 2 and 4 are posted: frame 1 has no time and frame 3 has a G
  // among its digits. Frame 4's 00:02 follows 23:59, so it rolls over to 2027-01-01.
  EXPECT_EQ(sentFrames(), (std::vector<QString>{
                              "2026-12-31T23:59:00.000Z BRX143CC40805A12300186A07F01",
                              "2027-01-01T00:02:00.000Z BRX143CC40805A12300186A07F03",
                          }));
  for (const char* line : {
           "brx1-decode: frame 1: skipped (no time)\n",
           "brx1-decode: frame 2: shared (99401 2026-12-31T23:59:00.000Z "
           "43CC40805A12300186A07F01)\n",
           "brx1-decode: frame 3: not shared (not a valid frame)\n",
           "brx1-decode: frame 4: shared (99401 2027-01-01T00:02:00.000Z "
           "43CC40805A12300186A07F03)\n",
       })
    EXPECT_TRUE(first.err.contains(QLatin1StringView(line))) << line << first.err.toStdString();
  // Five lines: one for each of kLog's four frames, and one more.
  EXPECT_EQ(first.out.count('\n'), 5);  // the records are written as without sharing

  // A second run knows what was sent.
  const RunResult second = run({"--share", "--date", "2026-12-31"});
  EXPECT_EQ(second.exitCode, 0);
  // The count stays at two: the second run posts nothing again.
  EXPECT_EQ(server_.requests().size(), 2u);
  EXPECT_TRUE(second.err.contains("frame 2: shared before (99401 2026-12-31T23:59:00.000Z"))
      << second.err.toStdString();
}

TEST_F(ShareCli, AFrameThatFailsIsQueuedAndSentByTheNextRun) {
  // Frame 2 gets 201 and frame 4 gets 503, so the first run ends with 1. The third reply, 201, is
  // for the next run's retry of the queue.
  server_.setReplies({{201, {}}, {503, "busy"}, {201, {}}});
  const RunResult first = run({"--share", "--date", "2026-12-31"});
  EXPECT_EQ(first.exitCode, 1);
  // The reason is on the frame's line.
  EXPECT_TRUE(first.err.contains(": queued, server answered 503: busy ("))
      << first.err.toStdString();
  ASSERT_EQ(server_.requests().size(), 2u);

  // The next run tries the queue first, then finds its frames sent.
  const RunResult second = run({"--share", "--date", "2026-12-31"});
  EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
  ASSERT_EQ(server_.requests().size(), 3u);
  // The retry posts the queued frame exactly as the failed post sent it.
  EXPECT_EQ(sentFrames()[2], sentFrames()[1]);
  EXPECT_EQ(second.err.count(": shared"), 2) << second.err.toStdString();
}

TEST_F(ShareCli, RejectedFramesFailTheRun) {
  // The first post, frame 2's, is answered 400, and a rejection makes the run exit with 1.
  server_.setReplies({{400, "{\"frame\": [\"bad\"]}"}});
  const RunResult r = run({"--share", "--date", "2026-12-31"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("frame 2: rejected, server answered 400: {\"frame\": [\"bad\"]}"))
      << r.err.toStdString();
}

TEST_F(ShareCli, DryRunPrintsTheRequestsAndSendsNothing) {
  const RunResult r = run({"--share-dry-run", "--date", "2026-12-31"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // Waits 200 ms, so that a request the dry run might have sent would have time to reach the
  // server.
  WaitUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(server_.requests().empty());
  // One request printed for each of the two valid frames.
  EXPECT_EQ(r.err.count("POST " + server_.url().toString()), 2) << r.err.toStdString();
  // The printed body is form-encoded, so the colons of the time appear as %3A.
  EXPECT_TRUE(r.err.contains("timestamp=2027-01-01T00%3A02%3A00.000Z")) << r.err.toStdString();
  // A dry run creates no sharing store, which is why the real run after it still posts both
  // frames.
  EXPECT_FALSE(QFile::exists(home_.filePath("data/brx1-decoder/sharing.sqlite")));
  // Nothing was sent, so a real run sends them all.
  EXPECT_EQ(run({"--share", "--date", "2026-12-31"}).exitCode, 0);
  EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(ShareCli, AStationWithoutItsSatelliteSharesNothing) {
  writeConfig(QStringLiteral("SIDS_URL = %1\nCALLSIGN = N0CALL\nLATITUDE = 52.37\nLONGITUDE = 4\n")
                  .arg(server_.url().toString()));
  const RunResult r = run({"--share"});
  // Without NORAD_ID the run fails before it writes any record, as the empty standard output
  // shows.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("brx1-decode: Sharing is off: NORAD_ID is not set in conf.ini."))
      << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_TRUE(server_.requests().empty());
}

// 1,000 frames, each its own payload, all of one minute.
QByteArray ThousandFrames() {
  QByteArray log;
  // Each payload ends in i as four upper-case hex digits, so all are distinct: i = 255 gives
  // ...86A000FF.
  for (int i = 0; i < 1000; ++i)
    log += "12:34 UTC BRX1 43CC40805A12300186A0" +
           QByteArray::number(i, 16).rightJustified(4, '0').toUpper() + "\n";
  return log;
}

TEST_F(ShareCli, AFileAtRestNeedsTheDateOfItsFrames) {
  const QString undated = writeLog("undated.log", "12:34 UTC BRX1 43CC40805A12300186A07F01\n");
  const RunResult refused = run({"--share", undated});
  // Exit code 2: a file holding only HH:MM stamps is refused, and nothing is written or posted.
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_TRUE(
      refused.err.contains("has frames whose lines carry no date: give the pass date with "
                           "--date YYYY-MM-DD"))
      << refused.err.toStdString();
  EXPECT_TRUE(refused.out.isEmpty());
  EXPECT_TRUE(server_.requests().empty());

  // The decoder's own date (which the pass scan reads) is enough; so is --date.
  const QString dated =
      writeLog("dated.log", "RX (2025-03-14 12:48Z): BRX1 43CC40805A12300186A07F02\n");
  // The pass scan reads the date and time from the decoder's RX prefix, so this file needs no
  // --date.
  EXPECT_EQ(run({"--share", "--scan", "pass", dated}).exitCode, 0);
  EXPECT_EQ(run({"--share", "--date", "2026-12-31", undated}).exitCode, 0);
  EXPECT_EQ(sentFrames(), (std::vector<QString>{
                              "2025-03-14T12:48:00.000Z BRX143CC40805A12300186A07F02",
                              "2026-12-31T12:34:00.000Z BRX143CC40805A12300186A07F01",
                          }));
}

TEST_F(ShareCli, APipedFrameTakesTheDateItArrivedOn) {
  // The date is read before and after the run, so a run that crosses midnight UTC still passes
  // with either date.
  const QDate before = QDateTime::currentDateTimeUtc().date();
  const RunResult r = run({"--share"}, "00:00 UTC BRX1 43CC40805A12300186A07F01\n");
  const QDate after = QDateTime::currentDateTimeUtc().date();
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  ASSERT_EQ(sentFrames().size(), 1u);
  const QString date = sentFrames()[0].left(10);
  EXPECT_TRUE(date == before.toString(Qt::ISODate) || date == after.toString(Qt::ISODate))
      << date.toStdString();
}

TEST_F(ShareCli, TwoRunsAtOnceNeverPostAFrameTwice) {
  const QByteArray log = ThousandFrames();
  auto first = launch({"--share", "--date", "2026-12-31"}, log);
  auto second = launch({"--share", "--date", "2026-12-31"}, log);
  // Both processes run at the same time against the same data folder and the same server; only the
  // sum of their posts is checked.
  const RunResult a = resultOf(*first);
  const RunResult b = resultOf(*second);
  EXPECT_EQ(a.exitCode, 0) << a.err.toStdString().substr(0, 2000);
  EXPECT_EQ(b.exitCode, 0) << b.err.toStdString().substr(0, 2000);
  const std::vector<QString> sent = sentFrames();
  EXPECT_EQ(sent.size(), 1000u);
  // Exactly 1000 posts, all distinct: each frame was posted by only one of the two runs.
  EXPECT_EQ(std::set<QString>(sent.begin(), sent.end()).size(), sent.size());
}

// kill -9 at a random moment: the rerun posts every frame, and twice only those that were in
// flight at the kill (at most the requests a run has under way at once).
TEST_F(ShareCli, ARunKilledMidWayIsCompletedByTheNextWithoutDoublePosts) {
  const QByteArray log = ThousandFrames();
  std::mt19937 random(std::random_device{}());
  // killAt lies in 1 to 900, so the kill always comes while the run still has frames left to post.
  const std::size_t killAt = std::uniform_int_distribution<std::size_t>(1, 900)(random);
  SCOPED_TRACE(killAt);
  auto killed = launch({"--share", "--date", "2026-12-31"}, log);
  server_.onRequest = [&](const brx1::test::ReceivedRequest&) {
    // The kill happens inside the server's request handler, as soon as the killAt-th request
    // arrives.
    if (server_.requests().size() == killAt) killed->kill();
  };
  resultOf(*killed);
  // The handler is cleared before the rerun, so later requests no longer trigger a kill.
  server_.onRequest = nullptr;
  const std::size_t postedBefore = server_.requests().size();

  const RunResult rerun = run({"--share", "--date", "2026-12-31"}, log);
  EXPECT_EQ(rerun.exitCode, 0) << rerun.err.toStdString().substr(0, 2000);
  const std::vector<QString> sent = sentFrames();
  const std::set<QString> distinct(sent.begin(), sent.end());
  EXPECT_EQ(distinct.size(), 1000u);
  // At most four frames are posted twice: those in flight when the kill came.
  EXPECT_LE(sent.size() - distinct.size(), 4u) << "posted before the kill: " << postedBefore;
}

// A store that cannot be written: nothing is posted, the run fails, and the queue is kept.
TEST_F(ShareCli, AStoreThatCannotBeWrittenPostsNothingAndKeepsTheQueue) {
  server_.setReplies({{503, "busy"}});
  EXPECT_EQ(run({"--share", "--date", "2026-12-31"}).exitCode, 1);
  // Both valid frames are answered 503, so both end up in the queue.
  ASSERT_EQ(server_.requests().size(), 2u);

  // The write-ahead log's place taken by a folder: the database cannot be written, even as root.
  const QString blocker = home_.filePath("data/brx1-decoder/sharing.sqlite-wal");
  ASSERT_TRUE(QDir().mkpath(blocker));
  server_.setReplies({{201, {}}});
  const RunResult blocked = run({"--share", "--date", "2026-12-31"});
  EXPECT_EQ(blocked.exitCode, 1);
  EXPECT_TRUE(blocked.err.contains("sharing.sqlite")) << blocked.err.toStdString();
  // The blocked run posts nothing, not even the queued frames.
  EXPECT_EQ(server_.requests().size(), 2u);

  ASSERT_TRUE(QDir(blocker).removeRecursively());
  const RunResult after = run({"--share", "--date", "2026-12-31"});
  EXPECT_EQ(after.exitCode, 0) << after.err.toStdString();
  // Once the folder is removed, the next run posts the two queued frames, which brings the total
  // to four.
  EXPECT_EQ(server_.requests().size(), 4u);
  EXPECT_EQ(after.err.count(": shared ("), 2) << after.err.toStdString();
}

TEST_F(ShareCli, AnUnencryptedServerIsNamedOnceAndReasonsReachTheTerminalEscaped) {
  writeConfig(
      "SIDS_URL = http://db.example.invalid/api/telemetry/\nNORAD_ID = 99401\n"
      "CALLSIGN = N0CALL\nLATITUDE = 52.37\nLONGITUDE = -4.9\n");
  const RunResult dry = run({"--share-dry-run", "--date", "2026-12-31"});
  // The warning about the plain-HTTP URL comes only once, though the dry run prints two requests.
  EXPECT_EQ(dry.err.count("warning: SIDS_URL http://db.example.invalid/api/telemetry/ is not "
                          "encrypted"),
            1)
      << dry.err.toStdString();

  // SetUp is called again to point SIDS_URL back at the test's server, so that this run's posts
  // reach it.
  SetUp();
  // The reply body holds escape and bell control bytes; the run must print them as \x1B and \x07
  // text, never as raw bytes.
  server_.setReplies({{400, "\x1b]0;owned\x07\x1b[2J"}});
  const RunResult refused = run({"--share", "--date", "2026-12-31"});
  EXPECT_FALSE(refused.err.contains('\x1b'));
  EXPECT_TRUE(refused.err.contains("rejected, server answered 400: \\x1B]0;owned\\x07\\x1B[2J ("))
      << refused.err.toStdString();
}

}  // namespace
