// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Synthetic decoder logs from bench/make-decoder-log, made once per process and size.
#pragma once

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "decode/beacon_scanner.h"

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

// The start of `log` up to the line that carries its frames-th beacon frame (line scan).
inline std::string_view LogUpToFrames(std::string_view log, int frames) {
  BeaconScanner scanner;
  int accepted = 0;
  std::size_t lineStart = 0;
  while (lineStart < log.size() && accepted < frames) {
    std::size_t lineEnd = log.find('\n', lineStart);
    lineEnd = lineEnd == std::string_view::npos ? log.size() : lineEnd + 1;
    scanner.scan(log.substr(lineStart, lineEnd - lineStart), false,
                 [&](const ScannedFrame&) { ++accepted; });
    lineStart = lineEnd;
  }
  if (accepted < frames) throw std::runtime_error("log too short");
  return log.substr(0, lineStart);
}

}  // namespace brx1::bench
