// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// brx1-decode --share against a server of the test's own on 127.0.0.1: the program is started as
// a user starts it, with its configuration and data folders in a temporary home.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <string>
#include <vector>

#include "tests/support/http_test_server.h"

namespace {

using brx1::test::CannedReply;
using brx1::test::HttpTestServer;
using brx1::test::WaitUntil;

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

class ShareCli : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    ASSERT_TRUE(server_.listening());
    writeConfig(QStringLiteral("SIDS_URL = %1\nNORAD_ID = 99401\nCALLSIGN = N0CALL\n"
                               "LATITUDE = 52.37\nLONGITUDE = -4.9\n")
                    .arg(server_.url().toString()));
  }

  void writeConfig(const QString& text) {
    QDir().mkpath(home_.filePath("config/brx1-decoder"));
    QFile file(home_.filePath("config/brx1-decoder/conf.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
  }

  // Runs brx1-decode with `arguments` and kLog on standard input, serving requests meanwhile.
  RunResult run(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", home_.filePath("config"));
    environment.insert("XDG_DATA_HOME", home_.filePath("data"));
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"})
      environment.remove(proxy);
    process.setProcessEnvironment(environment);
    process.start(BRX1_DECODE, arguments);
    if (!process.waitForStarted()) return {};
    process.write(kLog);
    process.closeWriteChannel();
    WaitUntil([&] { return process.state() == QProcess::NotRunning; });
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
  }

  std::vector<QString> sentFrames() const {
    std::vector<QString> frames;
    for (const auto& request : server_.requests()) {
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
  EXPECT_EQ(first.out.count('\n'), 5);  // the records are written as without sharing

  // A second run knows what was sent.
  const RunResult second = run({"--share", "--date", "2026-12-31"});
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(server_.requests().size(), 2u);
  EXPECT_TRUE(second.err.contains("frame 2: shared before (99401 2026-12-31T23:59:00.000Z"))
      << second.err.toStdString();
}

TEST_F(ShareCli, AFrameThatFailsIsQueuedAndSentByTheNextRun) {
  server_.setReplies({{201, {}}, {503, "busy"}, {201, {}}});
  const RunResult first = run({"--share", "--date", "2026-12-31"});
  EXPECT_EQ(first.exitCode, 1);
  EXPECT_TRUE(first.err.contains(": queued, HTTP 503")) << first.err.toStdString();
  ASSERT_EQ(server_.requests().size(), 2u);

  // The next run tries the queue first, then finds its frames sent.
  const RunResult second = run({"--share", "--date", "2026-12-31"});
  EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
  ASSERT_EQ(server_.requests().size(), 3u);
  EXPECT_EQ(sentFrames()[2], sentFrames()[1]);
  EXPECT_EQ(second.err.count(": shared"), 2) << second.err.toStdString();
}

TEST_F(ShareCli, RejectedFramesFailTheRun) {
  server_.setReplies({{400, "{\"frame\": [\"bad\"]}"}});
  const RunResult r = run({"--share", "--date", "2026-12-31"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("frame 2: rejected, HTTP 400")) << r.err.toStdString();
}

TEST_F(ShareCli, DryRunPrintsTheRequestsAndSendsNothing) {
  const RunResult r = run({"--share-dry-run", "--date", "2026-12-31"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  WaitUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(r.err.count("POST " + server_.url().toString()), 2) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("timestamp=2027-01-01T00%3A02%3A00.000Z")) << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(home_.filePath("data/brx1-decoder/queue.txt")));
  // Nothing was sent, so a real run sends them all.
  EXPECT_EQ(run({"--share", "--date", "2026-12-31"}).exitCode, 0);
  EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(ShareCli, AStationWithoutItsSatelliteSharesNothing) {
  writeConfig(QStringLiteral("SIDS_URL = %1\nCALLSIGN = N0CALL\nLATITUDE = 52.37\nLONGITUDE = 4\n")
                  .arg(server_.url().toString()));
  const RunResult r = run({"--share"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("brx1-decode: Sharing is off: NORAD_ID is not set in conf.ini."))
      << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
