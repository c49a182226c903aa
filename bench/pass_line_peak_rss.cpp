// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Peak memory of the pass scan on one endless line, as brx1-decode --scan pass reads it: the line
// is made on the fly, 1 MiB at a time, and never held whole. Prints the line's size, the frames,
// the peak resident set, and what of it grows with the frames (the repeat finder's table).
//
//   pass_line_peak_rss [MEGABYTES] [--no-utc]
//
// The line is a whole pass as a decoder prints it: beacons with distinct payloads between noise,
// after one "HH:MM UTC" at its start. With --no-utc there is none, so every frame waits for the
// line's end (the line's time stamp may still come): the worst case.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "decode/beacon_scanner.h"

namespace {

double PeakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  long megabytes = 1024;
  bool utc = true;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--no-utc") == 0)
      utc = false;
    else
      megabytes = std::atol(argv[k]);
  }
  const double atStart = PeakResidentMegabytes();
  brx1::BeaconScanner scanner(brx1::ScanMode::Pass);
  brx1::RepeatFinder repeats;
  std::uint64_t frames = 0, repeated = 0, beacon = 0;
  auto sink = [&](const brx1::ScannedFrame& frame) {
    ++frames;
    repeated += repeats.repeats(frame.payload, frame.timeStamp);
  };
  std::string chunk = utc ? "12:34 UTC " : "";
  const std::size_t total = static_cast<std::size_t>(megabytes) << 20;
  std::size_t made = 0;
  while (made < total) {
    while (chunk.size() < (1u << 20)) {
      char payload[25];
      std::snprintf(payload, sizeof payload, "%024llX",
                    static_cast<unsigned long long>(beacon++ * 0x9E3779B97F4A7C15u));
      chunk += beacon % 3 == 0 ? "EEI <_..._> RX1 " : "E T BRX1 ";
      chunk += payload;
      chunk += " ";
    }
    made += chunk.size();
    scanner.scan(chunk, false, sink);
    chunk.clear();
  }
  scanner.scan({}, true, sink);
  const double peak = PeakResidentMegabytes();
  std::printf("one line of %.0f MB, %llu frames (%llu repeats)\n",
              static_cast<double>(made) / (1 << 20), static_cast<unsigned long long>(frames),
              static_cast<unsigned long long>(repeated));
  std::printf("peak RSS %.1f MB (%.1f MB at start); repeat finder %.1f MB, %.1f bytes a frame\n",
              peak, atStart, static_cast<double>(repeats.tableBytes()) / (1 << 20),
              static_cast<double>(repeats.tableBytes()) / static_cast<double>(repeats.size()));
  return 0;
}
