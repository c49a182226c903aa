// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "cli/input_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace brx1 {
namespace {

// 128 KiB: each page of the buffer costs a page fault the first time read() fills it, and on these
// machines a fault costs more than the calls that a larger buffer saves. With the record buffer
// (RecordStream::kFlushAt) also down from 1 MiB, the 64 MiB log to /dev/null took 187 page faults
// in place of 634 and 15.5 in place of 20.4 ms of system time (user time unchanged within the
// noise: 93.1 against 94.1 ms; medians of 21 interleaved runs, shared machine, wc -l 16.8 ms).
constexpr std::size_t kReadChunk = std::size_t{128} << 10;

// The read buffer, not cleared: read() fills what is used. Clearing it touched its 256 pages at
// start-up, also for an empty input: brx1-decode on an empty file 12.1 -> 5.9 ms of CPU (perf
// stat, 100 runs each, same run; wc -l 3.5 ms).
std::unique_ptr<char[]> NewReadBuffer() {
  return std::make_unique_for_overwrite<char[]>(kReadChunk);
}
// The longest wait between idle calls.
constexpr int kPollMs = 100;

bool StopAsked(const ReadContext& context) {
  return context.stop != nullptr && *context.stop != 0;
}

void Idle(const ReadContext& context) {
  if (context.idle) context.idle();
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

}  // namespace

Result<int> OpenInput(const std::string& name, bool follow) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (follow && errno == ENOENT) return -1;
    Error failure = InputReadError(name, errno);
    if (errno == ENOENT || errno == ENOTDIR) failure.kind = Error::Kind::Missing;
    return failure;
  }
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd);
    Error failure = InputReadError(name, EISDIR);
    failure.kind = Error::Kind::NotAFile;
    return failure;
  }
  return fd;
}

Result<ReadEnd> ReadToEnd(int fd, const std::string& name, RecordStream& stream,
                          const ReadContext& context) {
  const std::unique_ptr<char[]> buffer = NewReadBuffer();
  for (;;) {
    if (!WaitReadable(fd, context)) return ReadEnd::Stopped;
    const ssize_t got = ::read(fd, buffer.get(), kReadChunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return InputReadError(name, errno);
    }
    if (got == 0) break;
    if (!stream.feed({buffer.get(), static_cast<std::size_t>(got)})) return stream.outputError();
    Idle(context);
  }
  if (!stream.finish()) return stream.outputError();
  return ReadEnd::Ended;
}

}  // namespace brx1
