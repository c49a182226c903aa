// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// A Morse decoder's log read from a file for the window: the checks that keep the wrong file out
// of the input box (missing, not a plain file, unreadable, binary, very large) and its bytes.
//
// Plain Qt Core, no widgets: the window asks its questions and shows its messages around these.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

#include "core/error.h"

namespace brx1 {

// Larger logs are loaded only when the user agrees: the input box keeps the whole text (some
// bytes per character), and every edit decodes all of it again.
inline constexpr qint64 kLargeLogBytes = qint64{64} << 20;

// Which file a path named when it was read: a followed log that is replaced (a decoder
// restarting it under the same name) is another file.
struct FileIdentity {
  quint64 device = 0;
  quint64 inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Bytes that text does not hold: control bytes (C0 but tab, line and page ends and ESC, and
// DEL) and bytes that begin no well-formed UTF-8 sequence.
struct OddBytes {
  qint64 controls = 0;
  qint64 invalid = 0;
  bool operator==(const OddBytes&) const = default;
};
// Sixteen bytes at a time through ASCII text: 64 MiB of beacon lines in 7.5 ms of CPU time, where
// the byte-by-byte twin takes 103 ms (window_bench OddByteCount, same run). The twin gives the
// same counts.
OddBytes CountOddBytes(QByteArrayView bytes);
OddBytes CountOddBytesPlain(QByteArrayView bytes);

// Binary data, judged by the share of odd bytes, never by one of them: decoders leave a stray NUL
// in their output (one ends it with one), and a log may hold a few bytes of another encoding.
// Binary is more than one control byte in 16 (compressed data has one in 9, UTF-16 text one in
// 2), or more than one odd byte in 4 (random bytes are half odd); and at least 4 odd bytes.
bool LooksBinary(const OddBytes& odd, qint64 size);
inline bool LooksBinary(QByteArrayView bytes) {
  return LooksBinary(CountOddBytes(bytes), bytes.size());
}

// The percentage of odd bytes, for the message that refuses a binary file.
int OddBytesPercent(const OddBytes& odd, qint64 size);

// An open log file. Opening never blocks, not even on a named pipe or a device, which are
// refused as not being plain files.
class LogFile {
 public:
  // Opens the log at `path`. The error says what the message box says, path included: the file
  // is missing, not a plain file, or cannot be read ("Permission denied").
  static Result<LogFile> open(const QString& path);

  ~LogFile();
  LogFile(LogFile&& other) noexcept;
  LogFile& operator=(LogFile&& other) noexcept;

  qint64 size() const { return size_; }
  FileIdentity identity() const { return identity_; }

  // Reads the whole file. `progress(bytesRead)` is called after every chunk; when it returns
  // false reading stops with Error::Kind::Cancelled, which has nothing to tell the user.
  Result<QByteArray> readAll(const std::function<bool(qint64)>& progress = {});

 private:
  LogFile() = default;
  Error fail(Error::Kind kind, int error);

  int fd_ = -1;
  QString path_;
  qint64 size_ = 0;
  FileIdentity identity_;
};

}  // namespace brx1
