// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// brx1-decode on audio: recordings recognised by their content, raw PCM, and the beacons' times.
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/keyed_signal.h"
#include "tests/support/decoder_run.h"

namespace brx1 {
namespace {

namespace fs = std::filesystem;

// The beacon text keyed into every synthetic recording in this file.
constexpr const char* kBeacon = "BRX1 43CC40805A12300186A07F00";

using testing_support::CliResult;

class AudioCli : public testing_support::DecoderRunTest {
 protected:
  // Runs the decoder with `arguments` (shell words), standard input from `input`.
  CliResult run(const std::string& arguments, const std::filesystem::path& input = "/dev/null") {
    return runWithInputFile(arguments, input);
  }

  // Writes samples (mono, or the same in both channels) with libsndfile.
  fs::path writeRecording(const std::string& name, const std::vector<float>& samples, int rate,
                          int format, int channels = 1, const char* date = nullptr) {
    // If the file cannot be opened, the test is marked failed but the path still returns, so the
    // caller goes on and its own checks report as well.
    const fs::path path = dir_ / name;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
      ADD_FAILURE() << name << ": " << sf_strerror(nullptr);
      return path;
    }
    // Stored as the file's date tag. The Ogg case below takes its start time from it.
    if (date) sf_set_string(file, SF_STR_DATE, date);
    // Interleaves the frames: each sample is repeated once per channel, so stereo holds the same
    // signal on both sides.
    std::vector<float> frames;
    for (float s : samples)
      for (int c = 0; c < channels; ++c) frames.push_back(s);
    // In pieces: libvorbis fails on one write of a whole recording.
    for (std::size_t at = 0; at < samples.size(); at += 4096) {
      const std::size_t count = std::min<std::size_t>(4096, samples.size() - at);
      // `at` counts frames, so the offset into the interleaved buffer is at × channels.
      sf_writef_float(file, frames.data() + at * std::size_t(channels), sf_count_t(count));
    }
    sf_close(file);
    return path;
  }
};

// Seed 7 for every call, so each rate gives the same keying.
std::vector<float> Keyed(double rate, double snr = 12) {
  KeyedSignalOptions options;
  options.sampleRate = rate;
  options.snrDb = snr;
  options.leadSeconds = 75;  // the beacon starts 75 s into the recording
  return MakeKeyedSignal(kBeacon, options, 7);
}

// Each time is the start plus the 75 s lead, cut to minutes. 12:34:50 + 75 s = 12:36:05 gives
// "12:36". The FLAC name's 23:58:50 gives 00:00:05, so "00:00" on the next day. The Ogg date tag
// 10:00:00 gives "10:01". Without a start the time is empty.
TEST_F(AudioCli, DecodesRecordingsOfEveryKindWithTheirStartTime) {
  const struct {
    const char* name;
    int rate, format, channels;
    const char* date;
    const char* arguments;
    const char* time;  // of the beacon, in the CSV
  } kCases[] = {
      {"pass.wav", 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, nullptr, "", ""},
      {"pass.wav", 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, nullptr,
       "--start 2026-12-13T12:34:50Z", "12:36"},
      {"pass_2026-12-13T23-58-50.flac", 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, nullptr, "",
       "00:00"},
      {"pass.ogg", 22050, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, "2026-12-13 10:00:00", "", "10:01"},
      {"pass.opus", 48000, SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, nullptr, "--start '2026-12-13 10:00'",
       "10:01"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path file =
        writeRecording(c.name, Keyed(c.rate), c.rate, c.format, c.channels, c.date);
    const CliResult r = run(std::string(c.arguments) + " '" + file.string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Drops the header line and keeps the first frame's row.
    const std::string row = r.out.substr(r.out.find('\n') + 1);
    // Compares frame, time and payload, the part before the decoded fields ",3,2,".
    EXPECT_EQ(row.substr(0, row.find(",3,2,")),
              std::string("1,") + c.time + ",43CC40805A12300186A07F00");
    // The row ends with valid 1, the audio flag and a confidence of 1.000.
    EXPECT_NE(row.find(",1,audio,1.000\n"), std::string::npos) << row;
  }
}

TEST_F(AudioCli, ReadsRawPcmFromStandardInput) {
  std::vector<float> samples = Keyed(22050);
  std::string bytes;
  for (float s : samples) {
    // Signed 16-bit little-endian, low byte first, which is what --pcm reads here.
    const auto v = static_cast<std::int16_t>(s * 32767);
    bytes.push_back(char(v & 0xFF));
    bytes.push_back(char((v >> 8) & 0xFF));
  }
  std::ofstream(dir_ / "pcm", std::ios::binary) << bytes;
  // 12:00:00 plus the 75 s lead gives "12:01".
  const CliResult r = run("--pcm 22050 --start 2026-12-13T12:00:00 --format jsonl", dir_ / "pcm");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"time\":\"12:01\",\"payload\":\"43CC40805A12300186A07F00\""),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"flags\":[\"audio\"],\"confidence\":1.000}"), std::string::npos);
}

TEST_F(AudioCli, DecodesTheCommittedRecordingsKeyedByAnotherProgram) {
  const fs::path fixtures = BRX1_AUDIO_FIXTURES;
  const CliResult beacon =
      run("--format text '" + (fixtures / "beacon-22wpm_2026-12-13T12-34-56.ogg").string() + "'");
  EXPECT_EQ(beacon.exitCode, 0) << beacon.err;
  EXPECT_EQ(beacon.out.substr(0, beacon.out.find('\n')),
            "Frame 1  12:34 UTC  BRX1 43CC40805A12300186A07F00  [audio]  (confidence 1.000)");
  const CliResult grouped =
      run("'" + (fixtures / "beacon-grouped-farnsworth-stereo.ogg").string() + "'");
  // No time in the name, so the time field is empty.
  EXPECT_NE(grouped.out.find("\n1,,123456789ABCDEF012345678,"), std::string::npos) << grouped.out;
  const CliResult none = run("'" + (fixtures / "not-a-beacon.ogg").string() + "'");
  EXPECT_EQ(none.exitCode, 0);
  // A recording with no beacon still gives the header, and that one line only.
  EXPECT_EQ(std::count(none.out.begin(), none.out.end(), '\n'), 1) << none.out;  // the header
}

// Exit code 1 for input that cannot be decoded: a 96000 Hz file, named in the message, and a
// truncated WAV header. Exit code 2 for bad arguments: a rate below the range, a rate with junk
// after it, a --start without a date, and February 30.
TEST_F(AudioCli, RefusesWhatItCannotDecode) {
  const fs::path fast = writeRecording("fast.wav", std::vector<float>(96000, 0.0f), 96000,
                                       SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const CliResult rate = run("'" + fast.string() + "'");
  EXPECT_EQ(rate.exitCode, 1);
  EXPECT_NE(rate.err.find("96000 Hz"), std::string::npos) << rate.err;
  const fs::path broken = dir_ / "broken.wav";
  std::ofstream(broken, std::ios::binary) << "RIFF\x10\0\0\0WAVEjunk";
  EXPECT_EQ(run("'" + broken.string() + "'").exitCode, 1);
  for (const char* arguments : {"--pcm 4000", "--pcm 22050x", "--pcm 8000 --start 12:34",
                                "--start 2026-02-30T10:00:00 x.wav"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(run(arguments).exitCode, 2);
  }
}

}  // namespace
}  // namespace brx1
