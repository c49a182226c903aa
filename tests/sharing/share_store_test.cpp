// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>

#include "sharing/share_store.h"

namespace brx1 {
namespace {

using namespace std::chrono_literals;

const ShareKey kKey{99401, UtcTime(UtcDate(2026y / 12 / 13)) + 12h + 34min,
                    "43CC40805A12300186A07F00"};

TEST(ShareStore, KeyText) {
  EXPECT_EQ(ShareKeyText(kKey), "99401 2026-12-13T12:34:00.000Z 43CC40805A12300186A07F00");
  EXPECT_EQ(ParseShareKey(ShareKeyText(kKey)), kKey);
  for (const char* bad : {"", "99401 2026-12-13T12:34:00.000Z 43cc40805a12300186a07f00",
                          "099401 2026-12-13T12:34:00.000Z 43CC40805A12300186A07F00",
                          "0 2026-12-13T12:34:00.000Z 43CC40805A12300186A07F00",
                          "99401 2026-12-13T24:34:00.000Z 43CC40805A12300186A07F00",
                          "99401 2026-12-13T12:34:00.000Z 43CC40805A12300186A07F00 ",
                          "99401  2026-12-13T12:34:00.000Z 43CC40805A12300186A07F00"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseShareKey(bad));
  }
}

// A file cut short by a crash or edited by hand keeps the lines that are whole and right.
TEST(ShareStore, DamagedLinesAreSkipped) {
  const QueuedFrame frame{
      kKey, {QUrl("https://db.example/api/telemetry/"), "noradID=99401&x=%20"}, 1234};
  const QByteArray line = FormatQueue(std::span(&frame, 1));
  const QByteArray text = line + "junk\n" + line.left(line.size() / 2) + "\n" +
                          QByteArray(line).replace(" https:", " ftp:") + line.left(20);
  const std::vector<QueuedFrame> parsed = ParseQueue(text);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].key, kKey);
  EXPECT_EQ(parsed[0].request.url, frame.request.url);
  EXPECT_EQ(parsed[0].request.body, frame.request.body);
  EXPECT_EQ(parsed[0].claimedUntilMs, 1234);

  const RejectedFrame rejected{kKey, 99, 400, QStringLiteral("bad\nframe 100%")};
  const std::vector<RejectedFrame> back = ParseRejected(FormatRejected(std::span(&rejected, 1)));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].reason, rejected.reason);
  EXPECT_EQ(back[0].status, 400);
}

TEST(ShareStore, SentListReadsOnlyWhatIsNew) {
  QTemporaryDir folder;
  ShareStore store(folder.path());
  {
    // A line cut short by a crash, at the end of the list.
    QFile file(folder.filePath("sent.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("99401 2026-12-13T12:");
  }
  std::unordered_set<std::string> sent;
  store.readNewSent(sent);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(store.appendSent(kKey), "");
  store.readNewSent(sent);
  EXPECT_EQ(sent, std::unordered_set<std::string>{ShareKeyText(kKey)});

  // Another program appends; only its line is read.
  ShareKey other = kKey;
  other.noradId = 99402;
  ShareStore(folder.path()).appendSent(other);
  sent.clear();
  store.readNewSent(sent);
  EXPECT_EQ(sent, std::unordered_set<std::string>{ShareKeyText(other)});
}

TEST(ShareStore, RejectedListKeepsTheNewest) {
  QTemporaryDir folder;
  std::vector<RejectedFrame> full;
  for (std::size_t i = 0; i < kMaxRejected; ++i)
    full.push_back({kKey, static_cast<std::int64_t>(i), 400, QStringLiteral("no")});
  {
    QFile file(folder.filePath("rejected.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(FormatRejected(full));
  }
  ShareStore store(folder.path());
  ASSERT_EQ(store.addRejected({kKey, 5000, 404, QStringLiteral("gone")}), "");
  const std::vector<RejectedFrame> kept = store.readRejected();
  ASSERT_EQ(kept.size(), kMaxRejected);
  EXPECT_EQ(kept.front().rejectedAtMs, 1);
  EXPECT_EQ(kept.back().rejectedAtMs, 5000);
}

}  // namespace
}  // namespace brx1
