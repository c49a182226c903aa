// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Peak memory of parsing a whole log into the frame table, as the window does: the log held in
// memory and the table beside it. Prints the log's size, the frames, the table's bytes per frame
// and the peak resident set from getrusage.
//
//   decode_peak_rss [FILE]
//
// Without FILE it parses a 1024 MB log from bench/make-decoder-log, written to a temporary file
// first so that reading it needs no more memory than the log.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "decode/beacon_scanner.h"

namespace {

constexpr int kGeneratedMegabytes = 1024;

double PeakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;  // ru_maxrss is in KiB on Linux
}

// The whole file, read into a string of exactly its size.
bool ReadFile(const char* path, std::string& text) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  text.resize(static_cast<std::size_t>(size < 0 ? 0 : size));
  const bool read = std::fread(text.data(), 1, text.size(), file) == text.size();
  std::fclose(file);
  return read && size >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  bool temporary = false;
  if (argc > 1) {
    path = argv[1];
  } else {
    char name[] = "/tmp/brx1-peak-rss-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return std::perror("mkstemp"), 1;
    close(fd);
    path = name;
    temporary = true;
    const std::string command = std::string("'") + BRX1_LOG_GENERATOR + "' " +
                                std::to_string(kGeneratedMegabytes) + " > '" + path + "'";
    std::printf("generating a %d MB log ...\n", kGeneratedMegabytes);
    std::fflush(stdout);
    if (std::system(command.c_str()) != 0) return std::remove(name), 1;
  }
  std::string text;
  const bool read = ReadFile(path.c_str(), text);
  if (temporary) std::remove(path.c_str());
  if (!read) return std::fprintf(stderr, "cannot read %s\n", path.c_str()), 1;

  const double beforeParse = PeakResidentMegabytes();
  brx1::TelemetryTables tables;
  brx1::DecodeInputText(text, tables);
  const double afterParse = PeakResidentMegabytes();
  const double frames = tables.FrameCount;
  std::printf("log %.0f MB, %.0f frames\n", static_cast<double>(text.size()) / (1 << 20), frames);
  std::printf("frame slot %zu bytes; table %.1f bytes per frame (peak growth over the frames)\n",
              sizeof(brx1::FrameRecord), (afterParse - beforeParse) * (1 << 20) / frames);
  std::printf("peak RSS %.0f MB: %.0f MB with the log read, %.0f MB more for the table\n",
              afterParse, beforeParse, afterParse - beforeParse);
  return 0;
}
