// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// How soon brx1-decode writes a beacon's record once its line has ended: on a pipe (a Morse
// decoder piped into it) and with --follow (a decoder writing its log), beside the 0.2 s target.
// Each iteration writes one beacon line and waits for its record on the decoder's output.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kTargetSeconds = 0.2;
constexpr const char* kBeacon = "12:34 UTC BRX1 43CC40805A12300186A07F00\n";

// brx1-decode with its standard input on a pipe (or on /dev/null) and its output on a pipe.
class Decoder {
 public:
  explicit Decoder(std::vector<std::string> arguments) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv{const_cast<char*>(BRX1_DECODE)};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, BRX1_DECODE, &actions, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("cannot start " + std::string(BRX1_DECODE));
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    readLine();  // the CSV header
  }
  ~Decoder() {
    ::close(input_);
    ::close(output_);
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  void write(const std::string& text) {
    if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      throw std::runtime_error("write");
  }
  // Waits for the next line of output.
  void readLine() {
    for (;;) {
      const std::size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        pending_.erase(0, end + 1);
        return;
      }
      pollfd entry{output_, POLLIN, 0};
      if (::poll(&entry, 1, 10'000) <= 0) throw std::runtime_error("no record within 10 s");
      char buffer[4096];
      const ssize_t got = ::read(output_, buffer, sizeof buffer);
      if (got <= 0) throw std::runtime_error("decoder ended");
      pending_.append(buffer, static_cast<std::size_t>(got));
    }
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
};

template <class WriteLine>
void MeasureLatency(benchmark::State& state, Decoder& decoder, WriteLine writeLine) {
  double worst = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    writeLine();
    decoder.readLine();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    worst = std::max(worst, seconds);
    state.SetIterationTime(seconds);
  }
  state.counters["worst_s"] = worst;
  state.counters["target_s"] = kTargetSeconds;
}

void PipeLatency(benchmark::State& state) {
  Decoder decoder({});
  MeasureLatency(state, decoder, [&] { decoder.write(kBeacon); });
}

void FollowLatency(benchmark::State& state) {
  const std::string log = (std::filesystem::temp_directory_path() /
                           ("brx1-latency-" + std::to_string(::getpid()) + ".log"))
                              .string();
  std::FILE* file = std::fopen(log.c_str(), "w");
  if (file == nullptr) throw std::runtime_error("cannot write " + log);
  {
    Decoder decoder({"--follow", log});
    MeasureLatency(state, decoder, [&] {
      std::fputs(kBeacon, file);
      std::fflush(file);
    });
  }
  std::fclose(file);
  std::filesystem::remove(log);
}

BENCHMARK(PipeLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(FollowLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
