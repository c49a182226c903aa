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

namespace brx1::ui {
namespace {

// Read at most this much per look, so that a log that grew by gigabytes does not freeze the
// window: the rest comes with the next looks.
constexpr qint64 kMostBytesPerRead = qint64{8} << 20;
constexpr std::size_t kReadChunk = std::size_t{64} << 10;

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
  QString text = utf8_(bytes);
  if (crWaits_) text.prepend(u'\r');
  crWaits_ = text.endsWith(u'\r');
  if (crWaits_) text.chop(1);
  return text;
}

QString LiveTextDecoder::finish() {
  // The decoder has no call that ends its input: an ASCII byte after a cut character makes it
  // write the character as U+FFFD, and the byte is taken off again.
  QString rest = utf8_("\n");
  rest.chop(1);
  if (crWaits_) rest.append(u'\r');
  crWaits_ = false;
  return rest;
}

void LiveTextDecoder::reset() {
  utf8_.resetState();
  crWaits_ = false;
}

LogFollower::LogFollower(QObject* parent) : QObject(parent) {
  timer_.setInterval(kPollMilliseconds);
  connect(&timer_, &QTimer::timeout, this, &LogFollower::poll);
}

void LogFollower::start(const QString& path, FileIdentity identity, qint64 offset,
                        LiveTextDecoder decoder) {
  path_ = path;
  identity_ = identity;
  offset_ = offset;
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
  available_ = true;
  if (anew) {
    identity_ = identity;
    offset_ = 0;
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
  delete notifier_;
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
