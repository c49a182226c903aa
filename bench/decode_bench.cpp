// Throughput of the beacon scanner on a 64 MiB synthetic decoder log, against a bare memchr pass
// for line ends over the same bytes (the bound no line-based scanner can beat).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "bench/generated_log.h"
#include "decode/beacon_scanner.h"

namespace {

constexpr int kLogMegabytes = 64;

const std::string& Log(bool lineFeedsOnly) {
  return brx1::bench::GeneratedLog(kLogMegabytes, lineFeedsOnly);
}

std::size_t CountLineEnds(const std::string& log) {
  std::size_t lines = 0;
  for (const char *p = log.data(), *end = p + log.size();
       (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p)
    ++lines;
  return lines;
}

// The fastest of a few runs of `pass`, in seconds.
template <class Pass>
double BestSeconds(Pass pass) {
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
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
  // The scanner's speed as a share of the memchr pass's over the same bytes (1 would be as fast).
  const double memchrSeconds = BestSeconds([&] { benchmark::DoNotOptimize(CountLineEnds(log)); });
  const double decodeSeconds = BestSeconds([&] { brx1::DecodeInputText(log, tables); });
  state.counters["of_memchr_speed"] = memchrSeconds / decodeSeconds;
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
  for (auto _ : state) benchmark::DoNotOptimize(CountLineEnds(log));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}

// Argument: 0 for CR LF line ends, 1 for LF alone.
BENCHMARK(DecodeInputText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DecodeInputTextFirstParse)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MemchrLineEnds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
