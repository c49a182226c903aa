// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "input/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "decode/utf8.h"

namespace brx1 {
namespace {

constexpr qint64 kReadChunk = qint64{1} << 20;

constexpr bool IsControlByte(unsigned char b) {
  return (b < 0x20 && !(b >= '\t' && b <= '\r') && b != 0x1B) || b == 0x7F;
}

// Whether the 8 bytes of `word` are all plain ASCII text: none has its high bit set, none is
// below 0x20 (a C0 byte, which may be odd) and none is DEL. (x - 0x20..) borrows into a byte's
// high bit exactly where that byte is below 0x20; x + 0x01.. carries into it where a byte is 0x7F.
bool IsPlainTextWord(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101U, kHighBits = 0x8080808080808080U;
  return ((word | (word - 0x20 * kOnes) | (word + kOnes)) & kHighBits) == 0;
}

// One byte, or the UTF-8 sequence starting there, at p[i]: counted into `odd`; the next index.
std::size_t CountOddAt(const unsigned char* p, std::size_t i, std::size_t size, OddBytes& odd) {
  if (p[i] < 0x80) {
    odd.controls += IsControlByte(p[i]);
    return i + 1;
  }
  const std::size_t length = Utf8SequenceLength(p + i, size - i);
  odd.invalid += length == 1;
  return i + length;
}

}  // namespace

OddBytes CountOddBytes(QByteArrayView bytes) {
  OddBytes odd;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto size = static_cast<std::size_t>(bytes.size());
  for (std::size_t i = 0; i < size;) {
    // Logs are nearly all ASCII text: eight bytes at a time while they are, byte by byte about
    // line ends and other characters.
    std::uint64_t word = 0;
    if (i + 8 <= size) std::memcpy(&word, p + i, 8);
    if (i + 8 <= size && IsPlainTextWord(word))
      i += 8;
    else
      i = CountOddAt(p, i, size, odd);
  }
  return odd;
}

OddBytes CountOddBytesPlain(QByteArrayView bytes) {
  OddBytes odd;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto size = static_cast<std::size_t>(bytes.size());
  for (std::size_t i = 0; i < size;) i = CountOddAt(p, i, size, odd);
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
  // Room for a last read past the size found at opening, which finds the end: without it, that
  // read would grow the buffer, a copy of the whole log at the moment memory is fullest.
  bytes.reserve(size_ + kReadChunk);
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
