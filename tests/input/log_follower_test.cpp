// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The follow engine's rules, one look at a time: what a log gains is handed on, and a log that
// starts anew, goes or comes is read again from its start by the same rules for every caller.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>

#include "input/log_follower.h"

namespace brx1 {
namespace {

namespace fs = std::filesystem;
using Reason = LogFollower::StartReason;

void Write(const fs::path& file, const std::string& text, std::ios::openmode mode) {
  std::ofstream(file, std::ios::binary | mode) << text;
}

// What one look handed on: the bytes, and the reason when the log started anew.
struct Look {
  QByteArray bytes;
  std::optional<Reason> anew;
  bool unavailable = false;
};

class Follow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    log_ = fs::path(dir_.path().toStdString()) / "decoder.log";
    QObject::connect(&follower_, &LogFollower::bytesArrived,
                     [this](const QByteArray& bytes) { look_.bytes += bytes; });
    QObject::connect(&follower_, &LogFollower::startedAnew,
                     [this](Reason reason) { look_.anew = reason; });
    QObject::connect(&follower_, &LogFollower::unavailable,
                     [this](const Error&) { look_.unavailable = true; });
  }
  Look poll() {
    look_ = {};
    follower_.poll();
    return look_;
  }
  QTemporaryDir dir_;
  fs::path log_;
  LogFollower follower_;
  Look look_;
};

TEST_F(Follow, EveryWayALogStartsAnewIsReadFromItsStart) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    Reason reason;
    QByteArray read;
  };
  const std::vector<Case> cases = {
      {"truncated", [](const fs::path& log) { Write(log, "new\n", std::ios::trunc); },
       Reason::Truncated, "new\n"},
      // Written anew past its old size between two looks: only its bytes tell.
      {"rewritten",
       [](const fs::path& log) { Write(log, "12:35 UTC other text, longer\n", std::ios::trunc); },
       Reason::Rewritten, "12:35 UTC other text, longer\n"},
      {"replaced",
       [](const fs::path& log) {
         const fs::path fresh = log.parent_path() / "fresh";
         Write(fresh, "fresh\n", std::ios::trunc);
         fs::rename(fresh, log);
       },
       Reason::Replaced, "fresh\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(log_, "12:34 UTC first\n", std::ios::trunc);
    follower_.start(QString::fromStdString(log_.string()));
    Look look = poll();
    EXPECT_EQ(look.bytes, "12:34 UTC first\n");
    Write(log_, "more", std::ios::app);
    EXPECT_EQ(poll().bytes, "more");
    EXPECT_EQ(poll().bytes, "");
    c.change(log_);
    look = poll();
    EXPECT_EQ(look.anew, c.reason);
    EXPECT_EQ(look.bytes, c.read);
    follower_.stop();
  }
}

TEST_F(Follow, ALogThatGoesOrIsNotThereYetIsAwaited) {
  const QString path = QString::fromStdString(log_.string());
  follower_.start(path);
  Look look = poll();  // not there yet: nothing to say, the caller said it waits
  EXPECT_FALSE(look.unavailable);
  EXPECT_TRUE(follower_.isFollowing());
  Write(log_, "appeared\n", std::ios::trunc);
  look = poll();
  EXPECT_EQ(look.anew, Reason::Appeared);
  EXPECT_EQ(look.bytes, "appeared\n");

  fs::remove(log_);
  EXPECT_TRUE(poll().unavailable);
  EXPECT_FALSE(poll().unavailable);  // said once
  Write(log_, "back\n", std::ios::trunc);
  look = poll();
  EXPECT_EQ(look.anew, Reason::Returned);
  EXPECT_EQ(look.bytes, "back\n");
}

TEST_F(Follow, TheSystemsNewsBringsALookWithoutWaitingForThePoll) {
  Write(log_, "", std::ios::trunc);
  follower_.start(QString::fromStdString(log_.string()));
  QSignalSpy arrived(&follower_, &LogFollower::bytesArrived);
  Write(log_, "BRX1 43CC40805A12300186A07F00\n", std::ios::app);
  // Well before the watched poll's second: the watcher woke the follower.
  EXPECT_TRUE(arrived.wait(LogFollower::kWatchedPollMilliseconds / 2));
}

}  // namespace
}  // namespace brx1
