// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// brx1-decode's speed on a 64 MiB synthetic decoder log written to /dev/null, beside its targets,
// and its parts: the streaming loop the program runs (read, scan, decode, write), the scanner and
// decoder alone, and the record writer alone. Every figure for the table-driven rows has its twin
// for rows rendered field by field, measured in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/generated_log.h"
#include "cli/decode_stream.h"
#include "decode/beacon_scanner.h"
#include "decode/telemetry_tables.h"
#include "present/record_format.h"

namespace {

constexpr int kLogMegabytes = 64;
constexpr std::size_t kFlushAt = std::size_t{128} << 10;  // as brx1-decode

// The generated log, or the file BRX1_CLI_BENCH_LOG names (runs that compare builds share one
// log and skip making it).
const std::string& Log() {
  static const std::string fromFile = [] {
    const char* path = std::getenv("BRX1_CLI_BENCH_LOG");
    if (path == nullptr) return std::string();
    std::ifstream in(path, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (text.empty()) throw std::runtime_error(std::string("cannot read ") + path);
    return text;
  }();
  return fromFile.empty() ? brx1::bench::GeneratedLog(kLogMegabytes, false) : fromFile;
}

// The log as a file, so that the streaming loop reads it as the program does (from the page
// cache after the first pass).
const std::string& LogFile() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() /
                           ("brx1-cli-bench-" + std::to_string(::getpid()) + ".log"))
                              .string();
    std::ofstream(p, std::ios::binary) << Log();
    std::atexit([] { std::filesystem::remove(LogFile()); });
    return p;
  }();
  return path;
}

constexpr brx1::RecordFormat kFormats[] = {brx1::RecordFormat::Csv, brx1::RecordFormat::JsonLines,
                                           brx1::RecordFormat::Text};
// Megabytes (10^6 bytes) of log per second that brx1-decode should reach, by format; 0: none set.
constexpr double kTargetMBps[] = {600, 500, 0};

brx1::RecordWriter MakeWriter(const benchmark::State& state) {
  brx1::TelemetryTables tables;
  brx1::InitChannels(tables);
  brx1::RecordWriter writer(kFormats[state.range(0)], tables.ChannelTable);
  if (state.range(1) == 0) writer.useGeneralPathOnly();
  return writer;
}

void ReportSpeed(benchmark::State& state, double bytesPerIteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytesPerIteration));
  state.counters["MBps"] =
      benchmark::Counter(bytesPerIteration / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  if (kTargetMBps[state.range(0)] > 0) state.counters["target_MBps"] = kTargetMBps[state.range(0)];
}

// The whole program's work: the log file read in chunks, scanned, decoded, written to /dev/null.
// Arguments: format (0 CSV, 1 JSON lines, 2 text), table-driven rows (1) or field by field (0).
void DecodeStreamToDevNull(benchmark::State& state) {
  const brx1::RecordWriter writer = MakeWriter(state);
  const std::string& path = LogFile();
  const int output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (auto _ : state) {
    const int input = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const brx1::Result<> decoded = brx1::DecodeStream(input, path, output, "/dev/null", writer);
    ::close(input);
    if (!decoded) state.SkipWithError(decoded.error().message.c_str());
  }
  ::close(output);
  ReportSpeed(state, static_cast<double>(Log().size()));
}

// The scanner alone (argument 0) and with the payload decoder (1), on the log in memory: what the
// streaming loop costs before a record is written.
void ScanAndDecode(benchmark::State& state) {
  const std::string& log = Log();
  const bool decode = state.range(0) != 0;
  for (auto _ : state) {
    brx1::BeaconScanner scanner;
    std::size_t frames = 0;
    scanner.scan(log, true, [&](const brx1::ScannedFrame& frame) {
      if (decode) benchmark::DoNotOptimize(brx1::DecodePayload(frame.payload));
      ++frames;
    });
    benchmark::DoNotOptimize(frames);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Log().size()));
  state.counters["MBps"] = benchmark::Counter(static_cast<double>(log.size()) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// The log's frames, decoded once, as the writer sees them.
struct LogFrames {
  std::string texts;  // payloads and time stamps, one after the other
  struct Frame {
    std::size_t payloadAt, payloadSize, stampAt, stampSize;
    brx1::DecodedPayload decoded;
  };
  std::vector<Frame> frames;
};

const LogFrames& Frames() {
  static const LogFrames all = [] {
    LogFrames f;
    brx1::BeaconScanner scanner;
    scanner.scan(Log(), true, [&](const brx1::ScannedFrame& frame) {
      const std::string_view payload = frame.payload, stamp = frame.timeStamp;
      const std::size_t at = f.texts.size();
      f.texts.append(payload).append(stamp);
      f.frames.push_back(
          {at, payload.size(), at + payload.size(), stamp.size(), brx1::DecodePayload(payload)});
    });
    return f;
  }();
  return all;
}

// The record writer alone: every frame of the log appended to a buffer that is emptied at 128 KiB,
// as the streaming loop does. Arguments as for DecodeStreamToDevNull.
void WriteRecords(benchmark::State& state) {
  const brx1::RecordWriter writer = MakeWriter(state);
  const LogFrames& log = Frames();
  const std::string_view texts = log.texts;
  std::string out;
  out.reserve(kFlushAt + 4096);
  std::size_t written = 0;
  for (auto _ : state) {
    written = 0;
    std::uint64_t number = 0;
    for (const LogFrames::Frame& f : log.frames) {
      writer.appendFrame(out, {.number = ++number,
                               .timeStamp = texts.substr(f.stampAt, f.stampSize),
                               .payload = texts.substr(f.payloadAt, f.payloadSize),
                               .raw = f.decoded.raw,
                               .valid = f.decoded.valid});
      if (out.size() >= kFlushAt) {
        written += out.size();
        benchmark::DoNotOptimize(out.data());
        out.clear();
      }
    }
    written += out.size();
    out.clear();
  }
  state.counters["ns_per_frame"] = benchmark::Counter(
      static_cast<double>(log.frames.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::OneK::kIs1000);
  state.counters["output_MB"] = static_cast<double>(written) / 1e6;
  state.counters["frames"] = static_cast<double>(log.frames.size());
}

// The same rows written in place into a buffer of the streaming loop's kind, flushed at 128 KiB
// (RecordWriter::writeFrame): the string path above is its plain twin. Argument: format.
void WriteRecordsInPlace(benchmark::State& state) {
  const brx1::RecordWriter writer = MakeWriter(state);
  const LogFrames& log = Frames();
  const std::string_view texts = log.texts;
  const auto out = std::make_unique_for_overwrite<char[]>(kFlushAt + (64 << 10));
  std::size_t used = 0;
  std::string general;
  for (auto _ : state) {
    std::uint64_t number = 0;
    for (const LogFrames::Frame& f : log.frames) {
      const brx1::RecordFrame frame{.number = ++number,
                                    .timeStamp = texts.substr(f.stampAt, f.stampSize),
                                    .payload = texts.substr(f.payloadAt, f.payloadSize),
                                    .raw = f.decoded.raw,
                                    .valid = f.decoded.valid};
      if (char* end = writer.writeFrame(out.get() + used, frame)) {
        used = static_cast<std::size_t>(end - out.get());
      } else {
        general.clear();
        writer.appendFrame(general, frame);
        std::memcpy(out.get() + used, general.data(), general.size());
        used += general.size();
      }
      if (used >= kFlushAt) {
        benchmark::DoNotOptimize(out.get());
        used = 0;
      }
    }
    used = 0;
  }
  state.counters["ns_per_frame"] = benchmark::Counter(
      static_cast<double>(log.frames.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::OneK::kIs1000);
  state.counters["table_KB"] = static_cast<double>(writer.rowTableBytes()) / 1e3;
}

void FormatsAndPaths(benchmark::internal::Benchmark* b) {
  b->ArgNames({"format", "tables"});
  for (int format = 0; format < 3; ++format)
    for (int tables = 1; tables >= 0; --tables) b->Args({format, tables});
  b->Unit(benchmark::kMillisecond)->MinTime(2.0);
}

BENCHMARK(DecodeStreamToDevNull)->Apply(FormatsAndPaths);
BENCHMARK(ScanAndDecode)
    ->ArgName("decode")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(WriteRecords)->Apply(FormatsAndPaths);
BENCHMARK(WriteRecordsInPlace)
    ->ArgNames({"format", "tables"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
