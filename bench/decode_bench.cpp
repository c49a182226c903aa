// Throughput of the beacon scanner on a 64 MiB synthetic decoder log, against a bare memchr pass
// for line ends over the same bytes (the bound no line-based scanner can beat).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "decode/beacon_scanner.h"

namespace {

constexpr int kLogMegabytes = 64;

// The log the generator writes for these arguments, made once per process.
const std::string& Log(bool lineFeedsOnly) {
  static std::string logs[2];
  std::string& log = logs[lineFeedsOnly];
  if (log.empty()) {
    const std::string command = std::string("'") + BRX1_LOG_GENERATOR + "' " +
                                std::to_string(kLogMegabytes) + (lineFeedsOnly ? " --lf" : "");
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot start " + command);
    char buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      log.append(buffer, got);
    if (::pclose(pipe) != 0 || log.empty()) throw std::runtime_error("failed: " + command);
  }
  return log;
}

void DecodeInputText(benchmark::State& state) {
  const std::string& log = Log(state.range(0) != 0);
  brx1::TelemetryTables tables;
  // The window parses into the same table on every edit; measure that steady state, not the
  // first parse's page faults and allocations.
  brx1::DecodeInputText(log, tables);
  for (auto _ : state) {
    brx1::DecodeInputText(log, tables);
    benchmark::DoNotOptimize(tables.FrameCount);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
  state.counters["frames"] = tables.FrameCount;
}

// The first parse into a fresh table, allocations and all.
void DecodeInputTextFirstParse(benchmark::State& state) {
  const std::string& log = Log(false);
  for (auto _ : state) {
    brx1::TelemetryTables tables;
    brx1::DecodeInputText(log, tables);
    benchmark::DoNotOptimize(tables.FrameCount);
    state.PauseTiming();  // freeing the table is not part of a parse
    tables = {};
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}

// Finds every line end and nothing else.
void MemchrLineEnds(benchmark::State& state) {
  const std::string& log = Log(state.range(0) != 0);
  for (auto _ : state) {
    std::size_t lines = 0;
    for (const char *p = log.data(), *end = p + log.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p)
      ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}

// Argument: 0 for CR LF line ends, 1 for LF alone.
BENCHMARK(DecodeInputText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DecodeInputTextFirstParse)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MemchrLineEnds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
