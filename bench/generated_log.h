// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Synthetic decoder logs from bench/make-decoder-log, made once per process and size.
#pragma once

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace brx1::bench {

// The log `make-decoder-log megabytes [--lf]` writes: CR LF line ends, or LF alone.
inline const std::string& GeneratedLog(int megabytes, bool lineFeedsOnly) {
  static std::map<std::pair<int, bool>, std::string> logs;
  std::string& log = logs[{megabytes, lineFeedsOnly}];
  if (log.empty()) {
    const std::string command = std::string("'") + BRX1_LOG_GENERATOR + "' " +
                                std::to_string(megabytes) + (lineFeedsOnly ? " --lf" : "");
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot start " + command);
    char buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      log.append(buffer, got);
    if (::pclose(pipe) != 0 || log.empty()) throw std::runtime_error("failed: " + command);
  }
  return log;
}

}  // namespace brx1::bench
