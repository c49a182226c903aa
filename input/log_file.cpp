// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "input/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <utility>

#include "decode/utf8.h"

namespace brx1 {
namespace {

constexpr qint64 kReadChunk = qint64{1} << 20;

constexpr bool IsControlByte(unsigned char b) {
  return (b < 0x20 && !(b >= '\t' && b <= '\r') && b != 0x1B) || b == 0x7F;
}

}  // namespace

OddBytes CountOddBytes(QByteArrayView bytes) {
  OddBytes odd;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto size = static_cast<std::size_t>(bytes.size());
  for (std::size_t i = 0; i < size;) {
    if (p[i] < 0x80) {
      odd.controls += IsControlByte(p[i]);
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(p + i, size - i);
    odd.invalid += length == 1;
    i += length;
  }
  return odd;
}

bool LooksBinary(const OddBytes& odd, qint64 size) {
  const qint64 all = odd.controls + odd.invalid;
  return all >= 4 && (odd.controls * 16 > size || all * 4 > size);
}

int OddBytesPercent(const OddBytes& odd, qint64 size) {
  return size > 0 ? static_cast<int>((odd.controls + odd.invalid) * 100 / size) : 0;
}

Result<LogFile> LogFile::open(const QString& path) {
  LogFile file;
  file.path_ = path;
  // O_NONBLOCK: opening a named pipe would otherwise wait for a writer.
  file.fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file.fd_ < 0)
    return file.fail(
        errno == ENOENT || errno == ENOTDIR ? Error::Kind::Missing : Error::Kind::Unreadable,
        errno);
  struct stat status {};
  if (::fstat(file.fd_, &status) != 0) return file.fail(Error::Kind::Unreadable, errno);
  if (!S_ISREG(status.st_mode)) return file.fail(Error::Kind::NotAFile, 0);
  file.size_ = status.st_size;
  file.identity_ = {static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino)};
  return file;
}

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

LogFile::LogFile(LogFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      size_(other.size_),
      identity_(other.identity_) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    size_ = other.size_;
    identity_ = other.identity_;
  }
  return *this;
}

Error LogFile::fail(Error::Kind kind, int error) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  Error failure = error != 0 ? Error::FromErrno(kind, path_.toStdString(), error)
                             : Error{kind, path_.toStdString(), {}, {}, {}};
  switch (kind) {
    case Error::Kind::Missing:
      failure.message = QStringLiteral("%1 does not exist.").arg(path_).toStdString();
      break;
    case Error::Kind::NotAFile:
      failure.message =
          QStringLiteral("%1 is not a file. A log is a text file that a Morse decoder wrote.")
              .arg(path_)
              .toStdString();
      break;
    case Error::Kind::Cancelled:
      break;
    default:
      failure.message = QStringLiteral("%1 cannot be read: %2.")
                            .arg(path_, QString::fromStdString(failure.reason))
                            .toStdString();
      break;
  }
  return failure;
}

Result<QByteArray> LogFile::readAll(const std::function<bool(qint64)>& progress) {
  QByteArray bytes;
  bytes.reserve(size_);
  for (;;) {
    const qint64 at = bytes.size();
    // The file may have grown since it was opened: read until its end, not its size then.
    bytes.resize(at + kReadChunk);
    const ssize_t n = ::read(fd_, bytes.data() + at, static_cast<std::size_t>(kReadChunk));
    if (n < 0 && errno == EINTR) {
      bytes.resize(at);
      continue;
    }
    bytes.resize(at + std::max<qint64>(n, 0));
    if (n < 0) return fail(Error::Kind::Unreadable, errno);
    if (n == 0) return bytes;
    if (progress && !progress(bytes.size())) return fail(Error::Kind::Cancelled, 0);
  }
}

}  // namespace brx1
