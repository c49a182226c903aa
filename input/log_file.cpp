// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "input/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  std::size_t i = 0;
#if defined(__SSE2__)
  // Logs are nearly all ASCII: sixteen bytes at a time while they are, their control bytes counted
  // with masks (compares of signed bytes, right for bytes below 0x80); a block with another byte
  // goes byte by byte, and so does the end.
  const __m128i space = _mm_set1_epi8(0x20), afterTab = _mm_set1_epi8('\t' - 1),
                beforeCr = _mm_set1_epi8('\r' + 1), escape = _mm_set1_epi8(0x1B),
                del = _mm_set1_epi8(0x7F);
  while (i + 16 <= size) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(block) != 0) {
      for (const std::size_t end = i + 16; i < end;) i = CountOddAt(p, i, size, odd);
      continue;
    }
    const __m128i textControls = _mm_or_si128(
        _mm_and_si128(_mm_cmpgt_epi8(block, afterTab), _mm_cmplt_epi8(block, beforeCr)),
        _mm_cmpeq_epi8(block, escape));
    const __m128i controls = _mm_or_si128(
        _mm_andnot_si128(textControls, _mm_cmplt_epi8(block, space)), _mm_cmpeq_epi8(block, del));
    odd.controls += __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(controls)));
    i += 16;
  }
#endif
  while (i < size) i = CountOddAt(p, i, size, odd);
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
