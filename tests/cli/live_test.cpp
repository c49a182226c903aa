// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// brx1-decode as a live tool: records of a pipe appear while the pipe is still open, a followed
// log is read as it grows, and an output that fails stops the reading at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kBeacon = "12:34 UTC BRX1 43CC40805A12300186A07F00\n";
// Generous: these are deadlines for a failure, not measurements.
constexpr auto kDeadline = 20s;

// The decoder as a child process with pipes to its standard input and output.
class Decoder {
 public:
  // `output` is a file to write standard output to, or empty for a pipe that we read; `errors`
  // a file for standard error, or empty to share the test's.
  explicit Decoder(std::vector<std::string> arguments, const std::string& output = {},
                   const std::string& errors = {}) {
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    if (output.empty())
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    else
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY, 0);
    if (!errors.empty())
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(BRX1_DECODE)};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&pid_, BRX1_DECODE, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~Decoder() {
    closeInput();
    if (stdout_ >= 0) ::close(stdout_);
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void write(const std::string& text) {
    ASSERT_EQ(::write(stdin_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void closeInput() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }
  void closeOutput() {
    ::close(stdout_);
    stdout_ = -1;
  }
  // Reads standard output until it holds `lines` lines, or the deadline passes.
  std::string readLines(int lines) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (std::count(read_.begin(), read_.end(), '\n') < lines &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd entry{stdout_, POLLIN, 0};
      if (::poll(&entry, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(stdout_, buffer, sizeof buffer);
      if (got <= 0) break;
      read_.append(buffer, static_cast<std::size_t>(got));
    }
    return read_;
  }
  // The wait status once the process ended, or -1 when it runs past the deadline.
  int wait() {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return status;
      }
      ::usleep(10'000);
    }
    return -1;
  }
  void signal(int number) { ::kill(pid_, number); }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  bool exited_ = false;
  std::string read_;
};

int CountLines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class LiveDecode : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("brx1-live-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void append(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::app) << text;
  }
  fs::path dir_;
};

// A record comes out while its pipe is still open: nothing waits for the input's end.
TEST_F(LiveDecode, RecordOfAPipeArrivesBeforeTheInputEnds) {
  Decoder decoder({});
  decoder.write(kBeacon);
  const std::string out = decoder.readLines(2);
  ASSERT_EQ(CountLines(out), 2) << out;
  EXPECT_NE(out.find("1,12:34,43CC40805A12300186A07F00,"), std::string::npos) << out;
  decoder.write(kBeacon);
  EXPECT_EQ(CountLines(decoder.readLines(3)), 3);
  decoder.closeInput();
  EXPECT_EQ(decoder.wait(), 0);
}

TEST_F(LiveDecode, FollowReadsAppendsAndTruncationsAndEndsCleanlyOnSigterm) {
  const fs::path log = dir_ / "decoder.log";
  append(log, "CQ CQ\n" + std::string(kBeacon));
  Decoder decoder({"--follow", log.string()});
  EXPECT_EQ(CountLines(decoder.readLines(2)), 2);  // the header and the frame already there

  append(log, "12:35 UTC BRX1 44CC40805A12300186A07F00\n");
  std::string out = decoder.readLines(3);
  EXPECT_NE(out.find("2,12:35,44CC"), std::string::npos) << out;

  // A decoder that starts its log anew: the new text is read from its start.
  fs::resize_file(log, 0);
  append(log, "BRX1 45CC40805A12300186A07F00\n");
  out = decoder.readLines(4);
  EXPECT_NE(out.find("3,,45CC"), std::string::npos) << out;

  // A line still being written waits for its end; a stop writes what is complete and ends.
  append(log, "BRX1 46CC40805A12300186A07F00");
  decoder.signal(SIGTERM);
  const int status = decoder.wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  out = decoder.readLines(5);
  EXPECT_EQ(CountLines(out), 4) << out;
  EXPECT_EQ(out.find("46CC"), std::string::npos) << out;
}

TEST_F(LiveDecode, FollowReadsAReplacedLogFromItsStart) {
  const fs::path log = dir_ / "decoder.log";
  append(log, kBeacon);
  Decoder decoder({"-f", log.string(), "--format", "jsonl"});
  EXPECT_EQ(CountLines(decoder.readLines(1)), 1);
  const fs::path fresh = dir_ / "fresh.log";
  append(fresh, "BRX1 47CC40805A12300186A07F00\n");
  fs::rename(fresh, log);
  const std::string out = decoder.readLines(2);
  EXPECT_NE(out.find("\"payload\":\"47CC"), std::string::npos) << out;
  decoder.signal(SIGINT);
  EXPECT_EQ(decoder.wait(), 0);
}

// A decoder started after brx1-decode: its log is awaited, said so once, then read from its start.
TEST_F(LiveDecode, FollowWaitsForALogThatIsNotThereYet) {
  const fs::path log = dir_ / "later.log";
  Decoder decoder({"--follow", log.string()}, {}, (dir_ / "follow.err").string());
  // It waits, and does not fail for want of the file: the log is written only once it has said
  // so (a loaded machine may take a while to start it).
  const fs::path errorFile = dir_ / "follow.err";
  for (int tries = 0; tries < 200 && (!fs::exists(errorFile) || fs::file_size(errorFile) == 0);
       ++tries)
    ::usleep(50'000);
  append(log, kBeacon);
  EXPECT_NE(decoder.readLines(2).find("1,12:34,43CC"), std::string::npos);
  decoder.signal(SIGTERM);
  EXPECT_EQ(decoder.wait(), 0);
  std::ifstream errors(dir_ / "follow.err");
  std::string line;
  std::getline(errors, line);
  EXPECT_EQ(line, "brx1-decode: waiting for '" + log.string() + "' to appear");
  std::getline(errors, line);
  EXPECT_EQ(line, "brx1-decode: '" + log.string() + "' appeared: read from its start");
}

// An output that fails ends the reading at once, while the input is still open.
TEST_F(LiveDecode, OutputThatFailsStopsTheReading) {
  {
    Decoder decoder({}, "/dev/full", (dir_ / "full.err").string());
    decoder.write(kBeacon);
    const int status = decoder.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream errors(dir_ / "full.err");
    std::string line;
    std::getline(errors, line);
    EXPECT_EQ(line, "brx1-decode: cannot write standard output: No space left on device");
  }
  {
    // A reader that goes away (| head): the decoder ends quietly, by the broken pipe's signal.
    Decoder decoder({}, {}, (dir_ / "pipe.err").string());
    decoder.closeOutput();
    decoder.write(kBeacon);
    const int status = decoder.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_EQ(fs::file_size(dir_ / "pipe.err"), 0u);
  }
}

}  // namespace
