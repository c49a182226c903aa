// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Text that arrives while the window is open: a log that a decoder keeps writing, followed as it
// grows, and a decoder's output piped into standard input. Both hand on text as it is read; the
// window appends it to the input box.
//
// Plain Qt Core, no widgets.
#pragma once

#include <QObject>
#include <QString>
#include <QStringDecoder>
#include <QTimer>

#include "ui/log_file.h"

class QSocketNotifier;

namespace brx1::ui {

// A decoder's bytes as text, read by read: UTF-8 with its state kept from one read to the next,
// so that the text is the same however reads cut the bytes. A character cut by a read is whole
// in the text; a CR at the end of a read waits for the next one, so that a CR LF cut between two
// reads makes one line end, not two. A byte-order mark at the start is dropped; every byte that
// begins no well-formed sequence is a U+FFFD of its own.
class LiveTextDecoder {
 public:
  QString decode(QByteArrayView bytes);
  // What is left at the end of the input: a waiting CR, a cut character (as U+FFFD).
  QString finish();
  // The input starts again from its first byte.
  void reset();

 private:
  QString toText(QByteArrayView bytes);

  QStringDecoder utf8_{QStringDecoder::Utf8};  // drops the mark at the start
  QByteArray waiting_;  // the start of a character that the next read may complete
  bool crWaits_ = false;
};

// Follows a log file as `tail -F` does, looking at it every 200 ms: what the file gains is read
// and handed on. A file that is truncated, written anew, replaced or that comes back after it
// vanished is read again from its start; while it is gone, the follower waits.
//
// A file truncated and written past its old size between two looks has not shrunk; the last
// bytes read, no longer where they were, tell it.
class LogFollower : public QObject {
  Q_OBJECT
 public:
  enum class StartReason { Truncated, Rewritten, Replaced, Returned };
  static constexpr int kPollMilliseconds = 200;

  explicit LogFollower(QObject* parent = nullptr);

  // Follows `path` after the bytes `read` from the start of the file `identity`, which `decoder`
  // decoded and goes on from.
  void start(const QString& path, FileIdentity identity, QByteArrayView read,
             LiveTextDecoder decoder);
  void stop();
  bool isFollowing() const { return timer_.isActive(); }
  const QString& path() const { return path_; }

  // One look at the file, as the timer takes it; tests and benchmarks call it directly.
  void poll();

 signals:
  void textArrived(const QString& text);
  // The file is read again from its start; the text that follows is its text.
  void startedAnew(brx1::ui::LogFollower::StartReason reason);
  // The file cannot be read: once for each time it goes. `reason` is the system's words, empty
  // when the file is gone.
  void unavailable(const QString& reason);

 private:
  QTimer timer_;
  QString path_;
  FileIdentity identity_;
  qint64 offset_ = 0;
  QByteArray lastBytes_;  // the last bytes read, which end at offset_
  bool available_ = true;
  LiveTextDecoder decoder_;
};

// Reads a file descriptor (standard input) as data arrives, without ever waiting for it: a
// socket notifier says when there is something to read, and each read is taken only when poll()
// says it will not block. The descriptor's own flags are left alone, since a terminal's are
// shared with the shell that started the program.
class StreamReader : public QObject {
  Q_OBJECT
 public:
  explicit StreamReader(int fd, QObject* parent = nullptr);
  ~StreamReader() override;

  void stop();
  bool isReading() const { return notifier_ != nullptr; }

 signals:
  void textArrived(const QString& text);
  // The input ended; `error` says why when it was not its end.
  void finished(const QString& error);

 private:
  void readAvailable();
  void end(const QString& error);

  int fd_;
  QSocketNotifier* notifier_ = nullptr;
  LiveTextDecoder decoder_;
};

}  // namespace brx1::ui
