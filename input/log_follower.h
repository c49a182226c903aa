// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Following a log that a Morse decoder keeps writing, as `tail -F` does: what the file gains is
// read and handed on as bytes. The window and brx1-decode --follow both follow with this one
// engine, so a log is read by the same rules wherever it is followed:
//
//   - a file that shrank (truncated), whose last bytes read are no longer where they were
//     (written anew past its old size between two looks), that is another file under the name
//     (replaced), or that comes back after it vanished, is read again from its start;
//   - a file that vanishes or cannot be read is waited for, and said so once;
//   - a file that does not exist yet is waited for until it appears.
//
// The system tells of changes (QFileSystemWatcher on the file and its folder) where it can; a
// look every kPollMilliseconds is the fallback, and a slower one backs up the watcher, which some
// file systems (network shares) never wake.
//
// Plain Qt Core, no widgets.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include "input/log_file.h"

class QFileSystemWatcher;

namespace brx1 {

class LogFollower : public QObject {
  Q_OBJECT
 public:
  enum class StartReason { Truncated, Rewritten, Replaced, Returned, Appeared };
  // Looks without a watcher, and with one.
  static constexpr int kPollMilliseconds = 200;
  static constexpr int kWatchedPollMilliseconds = 1000;

  explicit LogFollower(QObject* parent = nullptr);
  ~LogFollower() override;

  // Follows `path` after the bytes `read` from the start of the file `identity`. With nothing
  // read the file is read from its start at the first look (which comes at once); a file that is
  // not there yet is waited for.
  void start(const QString& path, const FileIdentity& identity = {}, QByteArrayView read = {});
  void stop();
  bool isFollowing() const { return timer_.isActive(); }
  const QString& path() const { return path_; }
  // One look at the file, as the timer and the watcher take it; tests and benchmarks call it.
  void poll();

 signals:
  void bytesArrived(const QByteArray& bytes);
  // The file is read again from its start; the bytes that follow are its bytes.
  void startedAnew(brx1::LogFollower::StartReason reason);
  // The file cannot be read: once for each time it goes. The error's kind is Missing when it is
  // gone, else its reason gives the system's words.
  void unavailable(const brx1::Error& error);

 private:
  void watch();

  QTimer timer_;
  QFileSystemWatcher* watcher_ = nullptr;
  QString path_;
  FileIdentity identity_;
  qint64 offset_ = 0;
  QByteArray lastBytes_;  // the last bytes read, which end at offset_
  bool seen_ = false;     // the file was there at some look (or before the start)
  bool available_ = true;
};

// What the user is told when a followed log is read again from its start ("%1": its path).
const char* StartedAnewText(LogFollower::StartReason reason);

}  // namespace brx1
