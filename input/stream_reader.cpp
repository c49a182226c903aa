// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "input/stream_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>

namespace brx1 {
namespace {

// Read at most this much per notification, so that a fast writer does not hold up the event
// loop; the notifier fires again for the rest.
constexpr qint64 kMostBytesPerRead = qint64{8} << 20;
constexpr std::size_t kReadChunk = std::size_t{64} << 10;

// The descriptor has no name of its own: it is the program's standard input.
Error ReadError(int error) {
  Error failure = Error::FromErrno(Error::Kind::Unreadable, "standard input", error);
  failure.message = "cannot read standard input: " + failure.reason;
  return failure;
}

}  // namespace

StreamReader::StreamReader(int fd, QObject* parent) : QObject(parent), fd_(fd) {
  if (::fcntl(fd_, F_GETFD) < 0) {
    // Nothing to read from (started with standard input closed): ends at the first event loop.
    const Error error = ReadError(errno);
    QTimer::singleShot(0, this, [this, error] { emit finished(error); });
    return;
  }
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &StreamReader::readAvailable);
}

StreamReader::~StreamReader() = default;

void StreamReader::stop() {
  if (notifier_ == nullptr) return;
  // Stopping may come from inside the notifier's own signal: it goes once that has returned.
  notifier_->setEnabled(false);
  notifier_->deleteLater();
  notifier_ = nullptr;
}

void StreamReader::readAvailable() {
  QByteArray bytes;
  std::optional<Error> error;
  bool ended = false;
  while (bytes.size() < kMostBytesPerRead) {
    pollfd ready{fd_, POLLIN, 0};
    const int readable = ::poll(&ready, 1, 0);
    if (readable < 0 && errno == EINTR) continue;
    if (readable <= 0) break;  // nothing more for now
    const qsizetype at = bytes.size();
    bytes.resize(at + static_cast<qsizetype>(kReadChunk));
    const ssize_t n = ::read(fd_, bytes.data() + at, kReadChunk);
    bytes.resize(at + std::max<ssize_t>(n, 0));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n < 0) error = ReadError(errno);
    if (n <= 0) {
      ended = true;
      break;
    }
  }
  if (!bytes.isEmpty()) emit bytesArrived(bytes);
  if (ended) end(error);
}

void StreamReader::end(const std::optional<Error>& error) {
  stop();
  emit finished(error);
}

}  // namespace brx1
