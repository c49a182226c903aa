// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/live_log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "decode/utf8.h"

namespace brx1::ui {
namespace {

// Read at most this much per look, so that a log that grew by gigabytes does not freeze the
// window: the rest comes with the next looks.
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

QString SystemReason(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

QString LiveTextDecoder::decode(QByteArrayView bytes) {
  // Qt's decoder keeps a character cut at the end of one call for the next, but it also swallows
  // the byte after a cut sequence that the next call shows to be broken (a line end, joining two
  // lines). So the decoder sees whole characters only: a tail that may still become one waits
  // here, and broken bytes are made U+FFFD first, each on its own, as the scanner counts them.
  QByteArray joined;  // only when a character waits: a whole log is not copied
  QByteArrayView input = bytes;
  if (!waiting_.isEmpty()) {
    joined = waiting_;
    input = joined.append(bytes);
  }
  const auto* data = reinterpret_cast<const unsigned char*>(input.data());
  const auto size = static_cast<std::size_t>(input.size());
  const auto whole = static_cast<qsizetype>(size - Utf8IncompleteTail(data, size));
  QString text = toText(input.first(whole));
  waiting_ = input.sliced(whole).toByteArray();
  if (crWaits_) text.prepend(u'\r');
  crWaits_ = text.endsWith(u'\r');
  if (crWaits_) text.chop(1);
  return text;
}

QString LiveTextDecoder::finish() {
  QString rest = crWaits_ ? QStringLiteral("\r") : QString();
  rest += toText(waiting_);  // a cut character: U+FFFD for each of its bytes
  waiting_.clear();
  crWaits_ = false;
  return rest;
}

void LiveTextDecoder::reset() {
  utf8_.resetState();
  waiting_.clear();
  crWaits_ = false;
}

QString LiveTextDecoder::toText(QByteArrayView bytes) {
  if (bytes.isValidUtf8()) return utf8_(bytes);
  const std::string valid = ValidUtf8(std::string_view(bytes.data(), bytes.size()));
  return utf8_(QByteArrayView(valid.data(), static_cast<qsizetype>(valid.size())));
}

LogFollower::LogFollower(QObject* parent) : QObject(parent) {
  timer_.setInterval(kPollMilliseconds);
  connect(&timer_, &QTimer::timeout, this, &LogFollower::poll);
}

void LogFollower::start(const QString& path, FileIdentity identity, QByteArrayView read,
                        LiveTextDecoder decoder) {
  path_ = path;
  identity_ = identity;
  offset_ = read.size();
  lastBytes_ = read.last(std::min(read.size(), kLastBytes)).toByteArray();
  available_ = true;
  decoder_ = std::move(decoder);
  timer_.start();
}

void LogFollower::stop() {
  timer_.stop();
}

void LogFollower::poll() {
  // Open the path anew on every look: a decoder that starts its log again may replace the file.
  const Descriptor file{
      ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  struct stat status {};
  QString problem;
  bool gone = false;
  if (file.fd < 0) {
    gone = errno == ENOENT || errno == ENOTDIR;
    problem = SystemReason(errno);
  } else if (::fstat(file.fd, &status) != 0)
    problem = SystemReason(errno);
  else if (!S_ISREG(status.st_mode))
    problem = QStringLiteral("not a file");
  if (!problem.isEmpty()) {
    if (available_) emit unavailable(gone ? QString() : problem);
    available_ = false;
    return;
  }

  const FileIdentity identity{static_cast<quint64>(status.st_dev),
                              static_cast<quint64>(status.st_ino)};
  std::optional<StartReason> anew;
  if (!available_)
    anew = StartReason::Returned;
  else if (identity != identity_)
    anew = StartReason::Replaced;
  else if (status.st_size < offset_)
    anew = StartReason::Truncated;
  else if (!EndsWith(file.fd, offset_, lastBytes_))
    anew = StartReason::Rewritten;
  available_ = true;
  if (anew) {
    identity_ = identity;
    offset_ = 0;
    lastBytes_.clear();
    decoder_.reset();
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
  const QString text = decoder_.decode(bytes);
  if (!text.isEmpty()) emit textArrived(text);
}

StreamReader::StreamReader(int fd, QObject* parent) : QObject(parent), fd_(fd) {
  if (::fcntl(fd_, F_GETFD) < 0) {
    // Nothing to read from (started with standard input closed): ends at the first event loop.
    const QString reason = SystemReason(errno);
    QTimer::singleShot(0, this, [this, reason] { emit finished(reason); });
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
  QString error;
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
    if (n < 0) error = SystemReason(errno);
    if (n <= 0) {
      ended = true;
      break;
    }
  }
  QString text = decoder_.decode(bytes);
  if (ended) text += decoder_.finish();
  if (!text.isEmpty()) emit textArrived(text);
  if (ended) end(error);
}

void StreamReader::end(const QString& error) {
  stop();
  emit finished(error);
}

}  // namespace brx1::ui
