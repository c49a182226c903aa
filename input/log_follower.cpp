// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "input/log_follower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <cerrno>
#include <cstring>
#include <optional>

namespace brx1 {
namespace {

// Read at most this much per look, so that a log that grew by gigabytes does not hold up the
// event loop: the rest comes with the next looks, which follow at once.
constexpr qint64 kMostBytesPerRead = qint64{8} << 20;
constexpr std::size_t kReadChunk = std::size_t{64} << 10;
// The bytes before the place a follower reads on from, which must still be there on each look.
// Enough to tell a log written anew by their time stamps.
constexpr qsizetype kLastBytes = 64;

// Whether the file holds `bytes` just before `offset`.
bool EndsWith(int fd, qint64 offset, const QByteArray& bytes) {
  QByteArray there(bytes.size(), Qt::Uninitialized);
  qsizetype got = 0;
  while (got < there.size()) {
    const ssize_t n = ::pread(fd, there.data() + got, static_cast<std::size_t>(there.size() - got),
                              offset - bytes.size() + got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += n;
  }
  return there == bytes;
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

const char* StartedAnewText(LogFollower::StartReason reason) {
  switch (reason) {
    case LogFollower::StartReason::Truncated:
      return "%1 was truncated: read again from its start";
    case LogFollower::StartReason::Rewritten:
      return "%1 was written anew: read again from its start";
    case LogFollower::StartReason::Replaced:
      return "%1 was replaced: read again from its start";
    case LogFollower::StartReason::Returned:
      return "%1 is back: read from its start";
    case LogFollower::StartReason::Appeared:
      return "%1 appeared: read from its start";
  }
  return "%1";
}

LogFollower::LogFollower(QObject* parent) : QObject(parent) {
  connect(&timer_, &QTimer::timeout, this, &LogFollower::poll);
}

LogFollower::~LogFollower() = default;

void LogFollower::start(const QString& path, const FileIdentity& identity, QByteArrayView read) {
  path_ = path;
  identity_ = identity;
  offset_ = read.size();
  lastBytes_ = read.last(std::min(read.size(), kLastBytes)).toByteArray();
  // A file given with its identity was read before; otherwise the first look reads it whole, or
  // finds it missing and waits.
  seen_ = identity != FileIdentity{};
  available_ = seen_;
  delete watcher_;
  watcher_ = new QFileSystemWatcher(this);
  // Changes coalesce: a look on the next turn of the event loop takes all of them.
  const auto lookSoon = [this] { QTimer::singleShot(0, this, &LogFollower::poll); };
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, lookSoon);
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, lookSoon);
  watch();
  timer_.start();
  if (!seen_) QTimer::singleShot(0, this, &LogFollower::poll);
}

void LogFollower::stop() {
  timer_.stop();
  delete watcher_;
  watcher_ = nullptr;
}

void LogFollower::watch() {
  // The file drops out of the watcher when it is replaced or removed; its folder tells when a
  // file of the name comes (back).
  const QString folder = QFileInfo(path_).absolutePath();
  if (!watcher_->directories().contains(folder)) watcher_->addPath(folder);
  const bool fileWatched = watcher_->files().contains(path_) || watcher_->addPath(path_);
  const int interval = fileWatched ? kWatchedPollMilliseconds : kPollMilliseconds;
  if (timer_.interval() != interval) timer_.setInterval(interval);
}

void LogFollower::poll() {
  if (watcher_ == nullptr) return;  // stopped, with a look still queued
  watch();
  // Open the path anew on every look: a decoder that starts its log again may replace the file.
  const Descriptor file{
      ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  struct stat status {};
  std::optional<Error> problem;
  const std::string path = path_.toStdString();
  if (file.fd < 0) {
    problem = Error::FromErrno(
        errno == ENOENT || errno == ENOTDIR ? Error::Kind::Missing : Error::Kind::Unreadable, path,
        errno);
  } else if (::fstat(file.fd, &status) != 0) {
    problem = Error::FromErrno(Error::Kind::Unreadable, path, errno);
  } else if (!S_ISREG(status.st_mode)) {
    problem = Error{Error::Kind::NotAFile, path, {}, "not a file", {}};
  }
  if (problem) {
    problem->message = problem->kind == Error::Kind::Missing
                           ? path + " is gone"
                           : "cannot read " + path + ": " + problem->reason;
    // A log that never was there has been announced as awaited by whoever started following.
    if (available_) emit unavailable(*problem);
    available_ = false;
    return;
  }
  const FileIdentity identity{static_cast<quint64>(status.st_dev),
                              static_cast<quint64>(status.st_ino)};
  std::optional<StartReason> anew;
  if (!seen_)
    anew = StartReason::Appeared;
  else if (!available_)
    anew = StartReason::Returned;
  else if (identity != identity_)
    anew = StartReason::Replaced;
  else if (status.st_size < offset_)
    anew = StartReason::Truncated;
  else if (!EndsWith(file.fd, offset_, lastBytes_))
    anew = StartReason::Rewritten;
  available_ = true;
  seen_ = true;
  if (anew) {
    identity_ = identity;
    offset_ = 0;
    lastBytes_.clear();
    emit startedAnew(*anew);
  }

  QByteArray bytes;
  while (bytes.size() < kMostBytesPerRead) {
    const qsizetype at = bytes.size();
    bytes.resize(at + static_cast<qsizetype>(kReadChunk));
    const ssize_t n = ::pread(file.fd, bytes.data() + at, kReadChunk, offset_ + at);
    bytes.resize(at + std::max<ssize_t>(n, 0));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
  }
  if (bytes.isEmpty()) return;
  offset_ += bytes.size();
  lastBytes_ = (lastBytes_ + bytes).right(kLastBytes);
  // More than one look's worth: the rest on the next turn of the event loop.
  if (bytes.size() >= kMostBytesPerRead) QTimer::singleShot(0, this, &LogFollower::poll);
  emit bytesArrived(bytes);
}

}  // namespace brx1
