// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "input/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "decode/utf8.h"

namespace brx1 {
namespace {

constexpr qint64 kReadChunk = qint64{1} << 20;

constexpr bool IsControlByte(unsigned char b) {
  return (b < 0x20 && !(b >= '\t' && b <= '\r') && b != 0x1B) || b == 0x7F;
}

QString SystemReason(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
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

LogFile::LogFile(const QString& path) {
  // O_NONBLOCK: opening a named pipe would otherwise wait for a writer.
  fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    fail(errno == ENOENT || errno == ENOTDIR ? Problem::Missing : Problem::Unreadable, errno);
    return;
  }
  struct stat status {};
  if (::fstat(fd_, &status) != 0) {
    fail(Problem::Unreadable, errno);
    return;
  }
  if (!S_ISREG(status.st_mode)) {
    fail(Problem::NotAFile, 0);
    return;
  }
  size_ = status.st_size;
  identity_ = {static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino)};
}

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

void LogFile::fail(Problem problem, int error) {
  problem_ = problem;
  reason_ = error != 0 ? SystemReason(error) : QString();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool LogFile::readAll(QByteArray& bytes, const std::function<bool(qint64)>& progress) {
  if (fd_ < 0) return false;
  bytes.clear();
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
    if (n < 0) {
      fail(Problem::Unreadable, errno);
      return false;
    }
    if (n == 0) return true;
    if (progress && !progress(bytes.size())) {
      fail(Problem::Cancelled, 0);
      return false;
    }
  }
}

QString LogProblemText(LogFile::Problem problem, const QString& path, const QString& reason) {
  switch (problem) {
    case LogFile::Problem::None:
    case LogFile::Problem::Cancelled:
      break;
    case LogFile::Problem::Missing:
      return QStringLiteral("%1 does not exist.").arg(path);
    case LogFile::Problem::NotAFile:
      return QStringLiteral("%1 is not a file. A log is a text file that a Morse decoder wrote.")
          .arg(path);
    case LogFile::Problem::Unreadable:
      return QStringLiteral("%1 cannot be read: %2.").arg(path, reason);
  }
  return {};
}

}  // namespace brx1
