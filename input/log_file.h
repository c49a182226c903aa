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
};
OddBytes CountOddBytes(QByteArrayView bytes);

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
  enum class Problem { None, Missing, NotAFile, Unreadable, Cancelled };

  explicit LogFile(const QString& path);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  Problem problem() const { return problem_; }
  // The system's words for an unreadable file ("Permission denied").
  const QString& reason() const { return reason_; }
  qint64 size() const { return size_; }
  FileIdentity identity() const { return identity_; }

  // Reads the whole file into `bytes`. `progress(bytesRead)` is called after every chunk; when
  // it returns false reading stops with Problem::Cancelled. Returns whether all was read.
  bool readAll(QByteArray& bytes, const std::function<bool(qint64)>& progress = {});

 private:
  void fail(Problem problem, int error);

  int fd_ = -1;
  Problem problem_ = Problem::None;
  QString reason_;
  qint64 size_ = 0;
  FileIdentity identity_;
};

// What the message box says about a file that cannot be loaded, path included.
QString LogProblemText(LogFile::Problem problem, const QString& path, const QString& reason);

}  // namespace brx1
