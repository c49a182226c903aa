// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// brx1-decode --follow: a log read as a decoder writes it, by the window's follow engine.
#pragma once

#include <string>

#include "cli/input_reader.h"

namespace brx1 {

// Reads the file at `path` and then waits for it to grow, as `tail -F` does, until a stop is
// asked for: a file truncated, written anew, replaced or back after it vanished is read again
// from its start, and a file that is missing (or not there yet) is waited for. A last line
// without its line end waits for the end to arrive. Runs an event loop of its own; the
// application object must exist.
Result<ReadEnd> FollowLog(const std::string& path, RecordStream& stream,
                          const ReadContext& context);

}  // namespace brx1
