// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// How brx1-decode reads its input: to its end, or following a log as a decoder writes it.
#pragma once

#include <csignal>
#include <functional>
#include <string>

#include "cli/decode_stream.h"
#include "core/error.h"

namespace brx1 {

// How a read ended that did not fail. A failure is the input's ("cannot read '<name>': <reason>")
// or the records' output's (RecordStream::outputError()).
enum class ReadEnd {
  Ended,    // the input ended; the stream is finished
  Stopped,  // a stop was asked for (SIGINT, SIGTERM); complete records are written
};

// Opens the log `name` to read it. With `follow`, a log that is not there yet is waited for:
// the descriptor is then -1. A folder is refused as unreadable.
Result<int> OpenInput(const std::string& name, bool follow);

// What the reading loops need besides the stream.
struct ReadContext {
  // Set by a signal handler: end as soon as the records of what was read are written.
  const volatile std::sig_atomic_t* stop = nullptr;
  // Called at least every 100 ms while the loop waits for input (the sharing of frames runs its
  // network events there); nothing to do when empty.
  std::function<void()> idle;
  // A note for the user about the input (a followed log gone or started anew).
  std::function<void(const std::string&)> note;
};

// Reads fd to its end into the stream, then finishes it.
Result<ReadEnd> ReadToEnd(int fd, const std::string& name, RecordStream& stream,
                          const ReadContext& context);

}  // namespace brx1
