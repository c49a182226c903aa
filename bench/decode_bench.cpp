// Throughput of the beacon scanner on a 64 MiB synthetic decoder log, against a bare memchr pass
// for line ends over the same bytes (the bound no line-based scanner can beat).
//
// Each figure is a share of the memchr pass's speed measured in the same run (1 would be as fast),
// printed as of_memchr_speed beside `bound`, the share the code is held to. Runs of the two
// passes alternate and the fastest of each counts, in the thread's CPU time, so that other work
// on a shared machine disturbs the ratio as little as it can.
//
// The second argument picks the scanner's fast path: 0 the state machine alone, 1 SSE2, 2 AVX2,
// 3 AVX-512 (one the processor lacks is skipped).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "bench/generated_log.h"
#include "decode/beacon_scanner.h"
#include "decode/instruction_set.h"

namespace {

constexpr int kLogMegabytes = 64;
constexpr double kReusedTableBound = 0.6;
constexpr double kFreshTableBound = 0.5;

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

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The speed of `pass` over the log as a share of the memchr pass's. `pass` returns the seconds
// it took, so that it can leave its set-up out.
template <class Pass>
double ShareOfMemchr(const std::string& log, Pass pass) {
  double memchrBest = 1e9;
  double passBest = 1e9;
  for (int run = 0; run < 5; ++run) {
    const double start = ThreadSeconds();
    benchmark::DoNotOptimize(CountLineEnds(log));
    memchrBest = std::min(memchrBest, ThreadSeconds() - start);
    passBest = std::min(passBest, pass());
  }
  return memchrBest / passBest;
}

// Makes the window's parse use the fast path the benchmark's second argument names, for as long
// as it lives.
class VariantChoice {
 public:
  explicit VariantChoice(benchmark::State& state)
      : previous_(brx1::ChosenInstructionSet()),
        chosen_(brx1::ChooseInstructionSet(static_cast<brx1::InstructionSet>(state.range(1)))) {
    if (!chosen_) state.SkipWithError("the processor lacks this instruction set");
  }
  ~VariantChoice() { brx1::ChooseInstructionSet(previous_); }
  bool chosen() const { return chosen_; }

 private:
  brx1::InstructionSet previous_;
  bool chosen_;
};

// The window parses into the same table on every edit; this is that steady state, not the first
// parse's page faults and allocations.
void DecodeInputText(benchmark::State& state) {
  const VariantChoice variant(state);
  if (!variant.chosen()) return;
  const std::string& log = Log(state.range(0) != 0);
  brx1::TelemetryTables tables;
  brx1::DecodeInputText(log, tables);
  for (auto _ : state) {
    brx1::DecodeInputText(log, tables);
    benchmark::DoNotOptimize(tables.FrameCount);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
  state.counters["frames"] = tables.FrameCount;
  state.counters["of_memchr_speed"] = ShareOfMemchr(log, [&] {
    const double start = ThreadSeconds();
    brx1::DecodeInputText(log, tables);
    return ThreadSeconds() - start;
  });
  state.counters["bound"] = kReusedTableBound;
}

// The first parse into a fresh table, allocations and all; freeing the table is not part of it.
void DecodeInputTextFreshTable(benchmark::State& state) {
  const VariantChoice variant(state);
  if (!variant.chosen()) return;
  const std::string& log = Log(state.range(0) != 0);
  auto freshParse = [&] {
    auto tables = std::make_unique<brx1::TelemetryTables>();
    const double start = ThreadSeconds();
    brx1::DecodeInputText(log, *tables);
    benchmark::DoNotOptimize(tables->FrameCount);
    return ThreadSeconds() - start;
  };
  for (auto _ : state) state.SetIterationTime(freshParse());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
  state.counters["of_memchr_speed"] = ShareOfMemchr(log, freshParse);
  state.counters["bound"] = kFreshTableBound;
}

// Finds every line end and nothing else.
void MemchrLineEnds(benchmark::State& state) {
  const std::string& log = Log(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(CountLineEnds(log));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}

// First argument: 0 for CR LF line ends, 1 for LF alone.
void Variants(benchmark::internal::Benchmark* b) {
  b->ArgNames({"lf", "fast_path"});
  for (int lineFeedsOnly : {0, 1})
    for (int variant = 0; variant <= 3; ++variant) b->Args({lineFeedsOnly, variant});
}

BENCHMARK(DecodeInputText)->Apply(Variants)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(DecodeInputTextFreshTable)
    ->Apply(Variants)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
BENCHMARK(MemchrLineEnds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
