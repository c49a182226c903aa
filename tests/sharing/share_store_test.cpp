// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <span>

#include "sharing/printable_reason.h"
#include "sharing/share_store.h"

namespace brx1 {
namespace {

using namespace std::chrono_literals;

// A frame's identity is its catalogue number, its UTC time and its payload; KeyText shows how the
// three are written as text.
const ShareKey kKey{99401, UtcTime(UtcDate(2026y / 12 / 13)) + 12h + 34min,
                    "43CC40805A12300186A07F00"};

TEST(ShareStore, KeyText) {
  // The text is the number, the time to the millisecond with Z, and the payload, each separated by
  // a single space.
  EXPECT_EQ(ShareKeyText(kKey), "99401 2026-12-13T12:34:00.000Z 43CC40805A12300186A07F00");
  EXPECT_EQ(ParseShareKey(ShareKeyText(kKey)), kKey);
  // Parsing is strict, so each key has only one text form: lower-case hex, leading zeros, a zero
  // number, hour 24, a trailing space and a doubled space are all refused.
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

// Keys that differ only in their time are different frames.
ShareKey KeyAt(std::chrono::minutes later) {
  ShareKey key = kKey;
  key.time += later;
  return key;
}

// Every frame carries the same request, so only its key tells it apart in the store.
ShareStore::NewFrame NewFrame(const ShareKey& key) {
  return {key, {QUrl("https://db.example.org/api/telemetry/"), "noradID=99401&frame=4252"}};
}

// A program that ran and is gone: a child that has ended, with its real token.
ClaimOwner EndedProgram() {
  int ready[2];
  // If the pipe cannot be made, an empty owner is returned.
  if (::pipe(ready) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    char byte;
    ::close(ready[1]);
    // read returns at end of file once the parent closes its write end; the child closed its own
    // copy first, or this read would never end.
    [[maybe_unused]] const auto got = ::read(ready[0], &byte, 1);
    ::_exit(0);
  }
  ::close(ready[0]);
  // Its token while it runs, then its end.
  QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
  ClaimOwner owner{child, {}};
  {
    const ClaimOwner self = ThisProcess();
    // The part of this process's token before ':' is reused, since both processes run under the
    // same boot.
    const std::string boot = self.token.substr(0, self.token.find(':'));
    stat.open(QIODevice::ReadOnly);
    const QByteArray text = stat.readAll();
    // Skipping past the last ')' and its space passes over the command name, which may hold
    // spaces; index 19 of what follows is the process's start time, field 22 of proc's stat.
    owner.token =
        boot + ':' + text.mid(text.lastIndexOf(')') + 2).split(' ').value(19).toStdString();
  }
  // This is checked while the child still waits on the pipe.
  EXPECT_TRUE(IsRunning(owner));
  ::close(ready[1]);
  ::waitpid(child, nullptr, 0);
  // After waitpid the process is reaped, so an owner with this pid and token is no longer running.
  return owner;
}

TEST(ShareStore, AFrameIsStoredOnceAndSaysWhatBecameOfIt) {
  QTemporaryDir folder;
  ShareStore store(folder.path());
  ASSERT_TRUE(store.isOpen()) << store.openError().message;
  const ShareStore::NewFrame frames[] = {NewFrame(KeyAt(0min)), NewFrame(KeyAt(1min)),
                                         NewFrame(KeyAt(2min))};
  // Adding at time 1000 claims all three frames for this store's owner.
  const auto first = store.add(frames, 1000);
  ASSERT_TRUE(first);
  for (const auto& added : *first) EXPECT_EQ(added.kind, ShareStore::Added::kClaimed);
  EXPECT_TRUE(store.markSent((*first)[0].id, 2000));
  EXPECT_TRUE(store.markRejected((*first)[1].id, 2000, "server answered 400"));
  EXPECT_TRUE(store.markRetry((*first)[2].id, 2000, 9000, false, "server answered 500"));

  const auto again = store.add(frames, 3000);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)[0].kind, ShareStore::Added::kSentBefore);
  EXPECT_EQ((*again)[1].kind, ShareStore::Added::kRejectedBefore);
  EXPECT_EQ((*again)[2].kind, ShareStore::Added::kQueuedBefore);
  // An answer counts only while the claim is there: a second answer changes nothing.
  EXPECT_TRUE(store.markSent((*first)[2].id, 4000));
  EXPECT_EQ(store.stateOf(KeyAt(2min)), FrameState::kQueued);

  // Sent frames are not counted; the single queued frame supplies nextTryMs 9000 and the last
  // reason.
  const ShareStore::Summary summary = store.summary();
  EXPECT_EQ(summary.queued, 1);
  EXPECT_EQ(summary.rejected, 1);
  EXPECT_EQ(summary.nextTryMs, 9000);
  EXPECT_EQ(summary.lastReason, "server answered 500");

  // Only the user and only this program's files: the folder 0700, the database 0600.
  EXPECT_EQ(QFileInfo(folder.path()).permissions() & 0x0077, 0);
  struct stat file {};
  ASSERT_EQ(::stat(QFile::encodeName(folder.filePath(kShareStoreFile)).constData(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
}

TEST(ShareStore, DueFramesAreClaimedOnceAndPausesHonoured) {
  QTemporaryDir folder;
  ShareStore store(folder.path());
  const ShareStore::NewFrame frames[] = {NewFrame(KeyAt(0min)), NewFrame(KeyAt(1min)),
                                         NewFrame(KeyAt(2min))};
  const auto added = store.add(frames, 1000);
  ASSERT_TRUE(added);
  // The arguments to markRetry are the frame, when it changed, when it is next due, whether the
  // pause is the server's, and the reason.
  ASSERT_TRUE(store.markRetry((*added)[0].id, 1000, 5000, false, "back-off"));
  ASSERT_TRUE(store.markRetry((*added)[1].id, 1000, 5000, true, "Retry-After"));
  ASSERT_TRUE(store.markRetry((*added)[2].id, 1000, 1500, false, "due soon"));

  // At 1600 only the third frame (due at 1500) is due. With ignoreBackOffBefore 2000, frames
  // changed before 2000 skip the program's own pause, so the first frame joins the third, while
  // the second keeps the server's pause until 5000. With 900, a change at 1000 is not older than
  // 900, so nothing is skipped.
  const struct {
    std::int64_t now;
    std::int64_t ignoreBackOffBefore;
    std::size_t claimed;
  } cases[] = {
      {1200, 0, 0},     // nothing due yet
      {1200, 900, 0},   // changed after the run began: the run tried them already
      {1600, 0, 1},     // the third is due
      {1600, 2000, 2},  // a run that began later ignores the program's pause, not the server's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now);
    const auto claimed = store.claimDue(c.now, 10, c.ignoreBackOffBefore);
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->size(), c.claimed);
    for (const StoredFrame& frame : *claimed) {
      EXPECT_EQ(frame.state, FrameState::kSending);
      // Each claimed frame is put back as it was, so the next case starts from the same store.
      ASSERT_TRUE(
          store.markRetry(frame.id, 1000, frame.key == KeyAt(2min) ? 1500 : 5000, false, "again"));
    }
  }
  const auto late = store.claimDue(6000, 10);
  ASSERT_TRUE(late);
  // At 6000 every pause has ended, so all three frames are claimed.
  EXPECT_EQ(late->size(), 3u);
}

// Two programs on one store: a frame claimed by one that runs is left alone by the other; the
// claims of one that was killed are free at once.
TEST(ShareStore, ClaimsOfAProgramThatIsGoneAreFreeAtOnce) {
  QTemporaryDir folder;
  const ClaimOwner gone = EndedProgram();
  ASSERT_FALSE(IsRunning(gone));
  ASSERT_TRUE(IsRunning(ThisProcess()));
  const ShareStore::NewFrame running[] = {NewFrame(KeyAt(0min))};
  const ShareStore::NewFrame killed[] = {NewFrame(KeyAt(1min))};
  {
    ShareStore alive(folder.path());
    ASSERT_TRUE(alive.add(running, 1000));
    ASSERT_TRUE(ShareStore(folder.path(), gone).add(killed, 1000));
    // This owner has the same pid as the running test but a different token, so it counts as
    // another program: it leaves the first frame's live claim alone and takes the frame whose
    // owner has ended.
    ShareStore other(folder.path(), ClaimOwner{::getpid(), "another program"});
    const auto claimed = other.claimDue(2000, 10);
    ASSERT_TRUE(claimed);
    ASSERT_EQ(claimed->size(), 1u);
    EXPECT_EQ(claimed->front().key, KeyAt(1min));
    EXPECT_TRUE(other.markSent(claimed->front().id, 2000));
    // A program that ends gives its claims back, due at once.
    EXPECT_TRUE(alive.releaseClaims());
  }
  // This store has the default owner, this process, and sees the frame that releaseClaims gave
  // back.
  const auto rest = ShareStore(folder.path()).claimDue(2000, 10);
  ASSERT_TRUE(rest);
  ASSERT_EQ(rest->size(), 1u);
  EXPECT_EQ(rest->front().key, KeyAt(0min));
}

// The files of the version before: imported once, kept renamed, nothing queued lost.
TEST(ShareStore, ImportsThePreviousFilesOnce) {
  QTemporaryDir folder;
  const std::string queued = ShareKeyText(KeyAt(0min));
  // A key found both in the queue and in the sent file is imported as sent.
  const std::string sentToo = ShareKeyText(KeyAt(1min));  // a crash left it in both files
  const std::string refused = ShareKeyText(KeyAt(2min));
  auto write = [&](const char* name, const std::string& text) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.c_str());
  };
  // Each queue line holds the key, a count, the URL and the body; the damaged line is skipped.
  write("queue.txt", queued + " 0 https://db.example.org/api/telemetry/ noradID=99401&frame=42\n" +
                         sentToo + " 0 https://db.example.org/api/telemetry/ noradID=1\n" +
                         "a damaged line\n");
  write("sent.txt", sentToo + "\n");
  // The percent-encoded reason is decoded, then made printable, which gives the expected text.
  write("rejected.txt", refused + " 5 400 bad%1B%5B2J\n");
  {
    ShareStore store(folder.path());
    ASSERT_TRUE(store.isOpen()) << store.openError().message;
    EXPECT_EQ(store.stateOf(KeyAt(1min)), FrameState::kSent);
    const std::vector<StoredFrame> unsent = store.unsentFrames();
    ASSERT_EQ(unsent.size(), 2u);
    EXPECT_EQ(unsent[0].state, FrameState::kRejected);
    EXPECT_EQ(unsent[0].reason, "bad\\x1B[2J");  // the old file's reason, made printable
    EXPECT_EQ(unsent[1].state, FrameState::kQueued);
    EXPECT_EQ(unsent[1].request.body, "noradID=99401&frame=42");
    EXPECT_EQ(unsent[1].request.url, QUrl("https://db.example.org/api/telemetry/"));
  }
  // Each old file is renamed with .imported and not deleted, so a second start finds nothing to
  // import.
  for (const char* name : {"queue.txt", "sent.txt", "rejected.txt"}) {
    EXPECT_FALSE(QFile::exists(folder.filePath(name))) << name;
    EXPECT_TRUE(QFile::exists(folder.filePath(QString(name) + ".imported"))) << name;
  }
  // Sent once from the store; a second start imports nothing again.
  ShareStore store(folder.path());
  // Only the queued frame is due; the rejected one is not claimed.
  const auto claimed = store.claimDue(QDateTime::currentMSecsSinceEpoch(), 10);
  ASSERT_TRUE(claimed);
  ASSERT_EQ(claimed->size(), 1u);
  EXPECT_TRUE(store.markSent(claimed->front().id, 1));
  // A new store still counts nothing queued, so the queue file was not imported again.
  EXPECT_EQ(ShareStore(folder.path()).summary().queued, 0);
}

TEST(ShareStore, AStoreThatCannotBeOpenedSaysWhy) {
  QTemporaryDir folder;
  // A folder takes the database's place, so opening it fails.
  ASSERT_TRUE(QDir(folder.path()).mkdir(kShareStoreFile));
  ShareStore store(folder.path());
  EXPECT_FALSE(store.isOpen());
  const std::string path = folder.filePath(kShareStoreFile).toStdString();
  EXPECT_EQ(store.openError().path, path);
  EXPECT_TRUE(store.openError().message.starts_with("cannot open " + path + ": "))
      << store.openError().message;
  // Every call answers with the same error, and writes nothing.
  const ShareStore::NewFrame frames[] = {NewFrame(kKey)};
  const auto added = store.add(frames, 1);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message, store.openError().message);
  // claimDue and releaseClaims fail as well, as the comment above says.
  EXPECT_FALSE(store.claimDue(1, 1));
  EXPECT_FALSE(store.releaseClaims());
}

TEST(PrintableReason, EscapesControlsAndCutsLongText) {
  const struct {
    QString text;
    QString shown;
  } cases[] = {
      {"HTTP 400: bad frame", "HTTP 400: bad frame"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
      {"line\r\nbreak\ttab", "line\\x0D\\x0Abreak\\x09tab"},
      {QString::fromUtf8("C1 \xc2\x9b and bidi \xe2\x80\xae"), "C1 \\u009B and bidi \\u202E"},
      {"a \\x1B that was text", "a \\\\x1B that was text"},
      {QString::fromUtf8("M\xc3\xbcnchen \xf0\x9f\x9b\xb0"),
       QString::fromUtf8("M\xc3\xbcnchen \xf0\x9f\x9b\xb0")},
      {QString(250, u'x'), QString(199, u'x') + u'\u2026'},
      {QString(200, u'x'), QString(200, u'x')},
      {QString(199, u'x') + u'\x1b', QString(199, u'x') + u'\u2026'},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableReason(c.text), c.shown) << c.text.toStdString();
}

}  // namespace
}  // namespace brx1
