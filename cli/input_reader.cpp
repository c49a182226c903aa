// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "cli/input_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace brx1 {
namespace {

constexpr std::size_t kReadChunk = 1 << 20;

// The read buffer, not cleared: read() fills what is used. Clearing it touched its 256 pages at
// start-up, also for an empty input: brx1-decode on an empty file 12.1 -> 5.9 ms of CPU (perf
// stat, 100 runs each, same run; wc -l 3.5 ms).
std::unique_ptr<char[]> NewReadBuffer() {
  return std::make_unique_for_overwrite<char[]>(kReadChunk);
}
// How often a followed file is looked at, and the longest wait between idle calls.
constexpr int kPollMs = 100;

bool StopAsked(const ReadContext& context) {
  return context.stop != nullptr && *context.stop != 0;
}

void Idle(const ReadContext& context) {
  if (context.idle) context.idle();
}

std::string ReadError(const std::string& name, int error) {
  return "cannot read '" + name + "': " + std::strerror(error);
}

// Waits until fd has bytes (or its end) to read, a stop is asked for, or kPollMs pass, whichever
// comes first. Returns false when it is time to stop.
bool WaitReadable(int fd, const ReadContext& context) {
  for (;;) {
    if (StopAsked(context)) return false;
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, context.idle ? kPollMs : -1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // let read() report the error
    Idle(context);
  }
}

// Reads what fd holds now into the stream. Returns false when the stream's output failed; sets
// `error` on a read error and `ended` at the end of the bytes.
bool Drain(int fd, const std::string& name, RecordStream& stream, char* buffer,
           const ReadContext& context, bool* ended, std::string* error) {
  for (;;) {
    if (StopAsked(context)) return true;
    const ssize_t got = ::read(fd, buffer, kReadChunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = ReadError(name, errno);
      return true;
    }
    if (got == 0) {
      *ended = true;
      return true;
    }
    if (!stream.feed({buffer, static_cast<std::size_t>(got)})) return false;
    Idle(context);
  }
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

ReadOutcome ReadToEnd(int fd, const std::string& name, RecordStream& stream,
                      const ReadContext& context) {
  const std::unique_ptr<char[]> buffer = NewReadBuffer();
  for (;;) {
    if (!WaitReadable(fd, context)) return {ReadOutcome::Stopped, {}};
    const ssize_t got = ::read(fd, buffer.get(), kReadChunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {ReadOutcome::ReadFailed, ReadError(name, errno)};
    }
    if (got == 0) break;
    if (!stream.feed({buffer.get(), static_cast<std::size_t>(got)}))
      return {ReadOutcome::OutputFailed, {}};
    Idle(context);
  }
  if (!stream.finish()) return {ReadOutcome::OutputFailed, {}};
  return {ReadOutcome::Ended, {}};
}

ReadOutcome FollowFile(const std::string& path, RecordStream& stream, const ReadContext& context) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {ReadOutcome::ReadFailed, ReadError(path, errno)};
  const std::unique_ptr<char[]> buffer = NewReadBuffer();
  bool gone = false;
  auto note = [&](const std::string& text) {
    if (context.note) context.note(text);
  };
  ReadOutcome outcome{ReadOutcome::Stopped, {}};
  while (!StopAsked(context)) {
    bool ended = false;
    std::string error;
    if (!Drain(fd, path, stream, buffer.get(), context, &ended, &error)) {
      outcome = {ReadOutcome::OutputFailed, {}};
      break;
    }
    if (!error.empty()) {
      outcome = {ReadOutcome::ReadFailed, error};
      break;
    }
    if (!ended) continue;
    // At the end of what is there: wait a little, then see what became of the file.
    ::poll(nullptr, 0, kPollMs);
    Idle(context);
    struct stat open {
    }, named{};
    if (::fstat(fd, &open) != 0) continue;
    if (::stat(path.c_str(), &named) != 0) {
      if (!gone) note("'" + path + "' is gone; waiting for it to come back");
      gone = true;
      continue;
    }
    if (!SameFile(open, named)) {
      // A new file under the name (a decoder that started its log anew): read it from its start.
      const int replacement = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (replacement < 0) continue;
      ::close(fd);
      fd = replacement;
      stream.restart();
      note("'" + path + (gone ? "' is back" : "' was replaced") + "; reading it from its start");
    } else if (named.st_size < ::lseek(fd, 0, SEEK_CUR)) {
      ::lseek(fd, 0, SEEK_SET);
      stream.restart();
      note("'" + path + "' was truncated; reading it from its start");
    }
    gone = false;
  }
  ::close(fd);
  return outcome;
}

}  // namespace brx1
