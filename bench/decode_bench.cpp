// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Throughput of the beacon scanner and the frame table on a 64 MiB synthetic decoder log, against
// a bare memchr pass for line ends over the same bytes (the bound no line-based scanner can beat).
//
// Each figure is a share of the memchr pass's speed measured in the same run (1 would be as fast),
// printed as of_memchr_speed beside `bound`, the share the code is held to. Runs of the two passes
// alternate and the fastest of each counts, in the thread's CPU time, so that other work on a
// shared machine disturbs the ratio as little as it can.
//
// Argument `set` picks the instruction set of the fast paths (the scanner's short lines and the
// field decoder's digits): 0 none, the state machine and the plain decoder alone; 1 portable (a
// 64-bit word at a time); 2 SSE2; 3 AVX2; 4 AVX-512. A set the processor lacks is skipped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "bench/generated_log.h"
#include "decode/beacon_scanner.h"
#include "decode/instruction_set.h"
#include "decode/marker_tally.h"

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

// The speed of `pass` as a share of the memchr pass's over the log. `pass` returns the seconds it
// took, so that it can leave its set-up out.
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

// Makes the fast paths use the set the benchmark's argument names, for as long as it lives.
class SetChoice {
 public:
  SetChoice(benchmark::State& state, int argument)
      : previous_(brx1::ChosenInstructionSet()),
        chosen_(
            brx1::ChooseInstructionSet(static_cast<brx1::InstructionSet>(state.range(argument)))) {
    if (!chosen_) state.SkipWithError("the processor lacks this instruction set");
  }
  ~SetChoice() { brx1::ChooseInstructionSet(previous_); }
  bool chosen() const { return chosen_; }

 private:
  brx1::InstructionSet previous_;
  bool chosen_;
};

// The window parses into the same table on every edit; this is that steady state, not the first
// parse's page faults and allocations.
void DecodeInputText(benchmark::State& state) {
  const SetChoice set(state, 1);
  if (!set.chosen()) return;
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

// The pass scan beside the line scan, both into a reused table, alternating; the pass scan is held
// to half the line scan's speed.
constexpr double kPassScanBound = 0.5;
void PassScan(benchmark::State& state) {
  const SetChoice set(state, 1);
  if (!set.chosen()) return;
  const std::string& log = Log(state.range(0) != 0);
  brx1::TelemetryTables tables;
  brx1::DecodeInputText(log, tables, brx1::ScanMode::Pass);
  for (auto _ : state) {
    brx1::DecodeInputText(log, tables, brx1::ScanMode::Pass);
    benchmark::DoNotOptimize(tables.FrameCount);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
  state.counters["frames"] = tables.FrameCount;
  auto seconds = [&](brx1::ScanMode mode) {
    const double start = ThreadSeconds();
    brx1::DecodeInputText(log, tables, mode);
    return ThreadSeconds() - start;
  };
  double lineBest = 1e9, passBest = 1e9;
  for (int run = 0; run < 5; ++run) {
    lineBest = std::min(lineBest, seconds(brx1::ScanMode::Line));
    passBest = std::min(passBest, seconds(brx1::ScanMode::Pass));
  }
  state.counters["line_scan_ms"] = 1e3 * lineBest;
  state.counters["pass_scan_ms"] = 1e3 * passBest;
  state.counters["of_line_scan_speed"] = lineBest / passBest;
  state.counters["bound"] = kPassScanBound;
  state.counters["of_memchr_speed"] =
      ShareOfMemchr(log, [&] { return seconds(brx1::ScanMode::Pass); });
}

// The first parse into a fresh table, allocations and all; freeing the table is not part of it.
double FreshParseSeconds(const std::string& log) {
  auto tables = std::make_unique<brx1::TelemetryTables>();
  const double start = ThreadSeconds();
  brx1::DecodeInputText(log, *tables);
  benchmark::DoNotOptimize(tables->FrameCount);
  return ThreadSeconds() - start;
}

// A fresh table whose memory the system hands out for the first time, as in a new process; the
// table's blocks in huge pages, and beside it the plain twin's 4 KiB pages (small_pages_*), the
// two measured in turn in the same run.
void DecodeInputTextFreshTable(benchmark::State& state) {
  const SetChoice set(state, 1);
  if (!set.chosen()) return;
  const std::string& log = Log(state.range(0) != 0);
  for (auto _ : state) state.SetIterationTime(FreshParseSeconds(log));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
  double memchrBest = 1e9, hugeBest = 1e9, smallBest = 1e9;
  for (int run = 0; run < 5; ++run) {
    const double start = ThreadSeconds();
    benchmark::DoNotOptimize(CountLineEnds(log));
    memchrBest = std::min(memchrBest, ThreadSeconds() - start);
    brx1::FrameSlots::UseHugePages(true);
    hugeBest = std::min(hugeBest, FreshParseSeconds(log));
    brx1::FrameSlots::UseHugePages(false);
    smallBest = std::min(smallBest, FreshParseSeconds(log));
  }
  brx1::FrameSlots::UseHugePages(true);
  state.counters["of_memchr_speed"] = memchrBest / hugeBest;
  state.counters["small_pages_of_memchr_speed"] = memchrBest / smallBest;
  state.counters["bound"] = kFreshTableBound;
}

// The same with memory the allocator kept from the table before: the table's own cost, without
// the system's first touch of each page (see FirstTouch).
void DecodeInputTextFreshTableWarmMemory(benchmark::State& state) {
#if defined(__GLIBC__)
  const SetChoice set(state, 1);
  if (!set.chosen()) return;
  const std::string& log = Log(state.range(0) != 0);
  // Freed memory stays with the allocator rather than going back to the system.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  FreshParseSeconds(log);
  for (auto _ : state) state.SetIterationTime(FreshParseSeconds(log));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
  state.counters["of_memchr_speed"] = ShareOfMemchr(log, [&] { return FreshParseSeconds(log); });
  state.counters["bound"] = kFreshTableBound;
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#else
  state.SkipWithError("needs glibc's mallopt");
#endif
}

// Writes a byte on every page of as much fresh memory as a table of the log's frames takes: the
// system's share of a fresh parse, which no table layout avoids. Its of_memchr_speed s bounds a
// fresh parse: at best 1 / (1 / s + 1 / reused share).
void FirstTouch(benchmark::State& state) {
  const std::string& log = Log(false);
  brx1::TelemetryTables tables;
  brx1::DecodeInputText(log, tables);
  const std::size_t bytes = static_cast<std::size_t>(tables.FrameCount) * sizeof(brx1::FrameRecord);
  auto touch = [bytes] {
    std::unique_ptr<char[]> memory(new char[bytes]);  // not zeroed: untouched until below
    const double start = ThreadSeconds();
    for (std::size_t i = 0; i < bytes; i += 4096) memory[i] = 1;
    benchmark::DoNotOptimize(memory.get());
    return ThreadSeconds() - start;
  };
  for (auto _ : state) state.SetIterationTime(touch());
  state.counters["megabytes"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["of_memchr_speed"] = ShareOfMemchr(log, touch);
}

// The field decoder alone over the log's payloads, in ns a payload: the plain digits (set 0 or 1)
// or their vector twin (sets 2 and 3).
void DecodeFields(benchmark::State& state) {
  const SetChoice set(state, 0);
  if (!set.chosen()) return;
  std::string payloads;
  brx1::BeaconScanner scanner;
  scanner.scan(Log(false), true,
               [&](const brx1::ScannedFrame& frame) { payloads += frame.payload; });
  std::vector<std::string_view> frames;
  for (std::size_t at = 0; at + brx1::kPayloadLength <= payloads.size(); at += brx1::kPayloadLength)
    frames.push_back(std::string_view(payloads).substr(at, brx1::kPayloadLength));
  auto pass = [&frames] {
    brx1::RawFields raw;
    const double start = ThreadSeconds();
    for (std::string_view payload : frames) {
      benchmark::DoNotOptimize(brx1::DecodeFields(payload, raw));
      benchmark::DoNotOptimize(raw);
    }
    return ThreadSeconds() - start;
  };
  for (auto _ : state) state.SetIterationTime(pass());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames.size()));
  double best = 1e9;
  for (int run = 0; run < 5; ++run) best = std::min(best, pass());
  state.counters["ns_per_payload"] = 1e9 * best / static_cast<double>(frames.size());
}

// The stream's repeat finder over a million distinct frames, as ns a frame and bytes a frame:
// ordinary frames (arg 0), or frames whose hashes all collided under the unkeyed hash the finder
// once used (arg 1, built as tests/decode/repeat_finder_test.cpp builds them). A keyed hash
// makes the two alike: the colliding frames are held to twice the ordinary ones' time, measured
// alternately in the same run (colliding_over_ordinary), and the table to 16 bytes a frame.
constexpr int kRepeatFrames = 1 << 20;
constexpr double kCollidingBound = 2.0;
constexpr double kBytesPerFrameBound = 16.0;
std::vector<std::string> RepeatFramePayloads(bool colliding) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  std::uint64_t inverse = kMultiplier;
  for (int k = 0; k < 5; ++k) inverse *= 2 - kMultiplier * inverse;
  std::vector<std::string> payloads;
  for (int k = 0; k < kRepeatFrames; ++k) {
    std::uint64_t words[3] = {static_cast<std::uint64_t>(k) * 0x2545F4914F6CDD1Du,
                              0x3030303030303030u, static_cast<std::uint64_t>(k)};
    if (colliding) {
      const std::uint64_t afterTwo = ((words[0] * kMultiplier) ^ words[1]) * kMultiplier;
      words[2] = (0x0123456789ABCDEFu * inverse) ^ afterTwo;
    }
    std::string payload(24, '\0');
    std::memcpy(payload.data(), words, 24);
    payloads.push_back(std::move(payload));
  }
  return payloads;
}

void RepeatFinder(benchmark::State& state) {
  const std::vector<std::string> ordinary = RepeatFramePayloads(false);
  const std::vector<std::string> colliding = RepeatFramePayloads(true);
  brx1::RepeatFinder finder;
  auto seconds = [&finder](const std::vector<std::string>& payloads) {
    finder.clear();
    const double start = ThreadSeconds();
    for (const std::string& payload : payloads)
      benchmark::DoNotOptimize(finder.repeats(payload, "12:34"));
    return ThreadSeconds() - start;
  };
  const std::vector<std::string>& chosen = state.range(0) != 0 ? colliding : ordinary;
  for (auto _ : state) state.SetIterationTime(seconds(chosen));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRepeatFrames));
  double ordinaryBest = 1e9, collidingBest = 1e9;
  for (int run = 0; run < 5; ++run) {
    ordinaryBest = std::min(ordinaryBest, seconds(ordinary));
    collidingBest = std::min(collidingBest, seconds(colliding));
  }
  state.counters["ordinary_ns"] = 1e9 * ordinaryBest / kRepeatFrames;
  state.counters["colliding_ns"] = 1e9 * collidingBest / kRepeatFrames;
  state.counters["colliding_over_ordinary"] = collidingBest / ordinaryBest;
  state.counters["colliding_bound"] = kCollidingBound;
  state.counters["bytes_per_frame"] =
      static_cast<double>(finder.tableBytes()) / static_cast<double>(finder.size());
  state.counters["bytes_bound"] = kBytesPerFrameBound;
}

// Finds every line end and nothing else.
void MemchrLineEnds(benchmark::State& state) {
  const std::string& log = Log(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(CountLineEnds(log));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}

// The marker tally the window's status line asks for after a change, on the 64 MiB log in the
// line scan: 0 the whole text (what every change cost before the tally went on from its last
// unchanged line), 1 a beacon line appended, 2 a key typed at the end of the last line, 3 a key in
// the middle of the text. The text changes back after each timed tally.
void MarkerTally(benchmark::State& state) {
  const std::string& log = Log(false);
  std::string text = log;
  brx1::MarkerTally tally = brx1::TallyMarkers(text, brx1::ScanMode::Line);
  const std::string line = "12:34 UTC BRX1 43 CC 40 80 5A 1230 0186A0 7F 00\r\n";
  const std::size_t at =
      state.range(0) == 3 ? text.rfind('\n', text.size() / 2) + 4 : text.size() - 2;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      tally = brx1::TallyMarkers(text, brx1::ScanMode::Line);
    } else {
      const std::size_t changed = state.range(0) == 1 ? text.size() : at;
      if (state.range(0) == 1)
        text += line;
      else
        text.insert(at, 1, 'B');
      brx1::TallyMarkersFrom(text, brx1::ScanMode::Line, brx1::ResumeBefore(tally, text, changed),
                             tally);
      state.PauseTiming();
      if (state.range(0) == 1)
        text.resize(log.size());
      else
        text.erase(at, 1);
      brx1::TallyMarkersFrom(text, brx1::ScanMode::Line, brx1::ResumeBefore(tally, text, changed),
                             tally);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(tally.markers);
  }
  state.counters["markers"] = static_cast<double>(tally.markers);
  state.counters["rejected"] = static_cast<double>(tally.rejected.size());
}

// First argument: 0 for CR LF line ends, 1 for LF alone; second: the instruction set.
void LineEndsAndSets(benchmark::internal::Benchmark* b) {
  b->ArgNames({"lf", "set"});
  for (int lineFeedsOnly : {0, 1})
    for (int set = 0; set <= 4; ++set) b->Args({lineFeedsOnly, set});
}
void Sets(benchmark::internal::Benchmark* b) {
  b->ArgNames({"lf", "set"});
  for (int set = 0; set <= 4; ++set) b->Args({0, set});
}

BENCHMARK(DecodeInputText)->Apply(LineEndsAndSets)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(PassScan)->Apply(LineEndsAndSets)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(DecodeInputTextFreshTable)
    ->Apply(Sets)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
BENCHMARK(FirstTouch)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(DecodeFields)
    ->ArgName("set")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(RepeatFinder)
    ->ArgName("colliding")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
BENCHMARK(MarkerTally)->ArgName("change")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemchrLineEnds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// Last: it changes how the allocator returns memory for the rest of the process.
BENCHMARK(DecodeInputTextFreshTableWarmMemory)
    ->Args({0, 2})
    ->Args({0, 4})
    ->ArgNames({"lf", "set"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
