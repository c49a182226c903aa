// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The audio decoder against a general Morse decoder, over a sweep of SNRs: per SNR, how many
// beacons each recovers exactly, how many wrong payloads each gives, how many it misses.
//
//   audio_sweep [BEACONS_PER_SNR] [--no-reference] [--margin NATS] [--seed FIRST] [--misses]
//   audio_sweep --long HOURS [RATE]
//
// Every beacon is a recording of its own, made by the seeded generator: a random payload (a third
// of them grouped as stations key them), 12 to 30 WPM, jitter, speed drift, fading, Farnsworth
// spacing for some, a tone from 400 to 1000 Hz that drifts, white noise at the SNR in 500 Hz,
// behind a 500 Hz receiver filter, at 22050 Hz. The reference decoder (multimon-ng's MORSE_CW,
// when installed) hears the same samples as raw 16-bit audio; its text is searched for "BRX1"
// and the 24 characters after it, blanks left out.
//
// --long: speed and peak memory on a recording of HOURS hours (a beacon a minute at 10 dB, noise
// between them), made and fed piece by piece so that only the decoder's memory grows with it.
// Prints the audio's length against the time the decoder took on one core (the generator's time
// left out) and the process's peak resident memory.
#include <sys/resource.h>
#include <unistd.h>

#include <ctime>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audio/beacon_decoder.h"
#include "audio/keyed_signal.h"

namespace {

using brx1::AudioBeacon;
using brx1::AudioBeaconDecoder;
using brx1::KeyedSignalOptions;

constexpr double kSnrs[] = {-3, 0, 3, 6, 9, 12, 20};
constexpr double kRate = 22050;

struct Case {
  std::string payload;
  std::string text;
  KeyedSignalOptions options;
  std::uint64_t seed;
};

Case MakeCase(double snr, std::uint64_t seed) {
  std::mt19937_64 random(seed * 7919 + 17);
  auto uniform = [&](double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(random);
  };
  Case c;
  c.seed = seed;
  const char* hex = "0123456789ABCDEF";
  for (int i = 0; i < 24; ++i) c.payload.push_back(hex[random() % 16]);
  c.text = "BRX1 ";
  if (random() % 3 == 0) {
    // Grouped as in "43 CC 40 80 5A 1 2 3 0 0186A0 7F 00".
    static constexpr int kGroups[] = {2, 2, 2, 2, 2, 1, 1, 1, 1, 6, 2, 2};
    std::size_t at = 0;
    for (int g : kGroups) {
      if (at > 0) c.text += ' ';
      c.text += c.payload.substr(at, std::size_t(g));
      at += std::size_t(g);
    }
  } else {
    c.text += c.payload;
  }
  KeyedSignalOptions& o = c.options;
  o.sampleRate = kRate;
  o.snrDb = snr;
  o.wpm = uniform(12, 30);
  o.jitter = uniform(0.02, 0.12);
  o.speedDrift = uniform(-0.1, 0.1);
  o.toneHz = uniform(400, 1000);
  o.toneDriftHz = uniform(-30, 30);
  if (random() % 2 == 0) {
    o.fadeDepth = uniform(0.2, 0.7);
    o.fadePeriodSeconds = uniform(3, 10);
  }
  if (random() % 5 == 0) o.farnsworthWpm = std::max(8.0, o.wpm * uniform(0.4, 0.8));
  o.leadSeconds = uniform(1, 4);
  o.tailSeconds = 2;
  return c;
}

enum Verdict { kExact, kWrong, kMissed };

// --misses: every wrong payload, and every beacon missed at 6 dB and above, with its keying.
bool gListMisses = false;

Verdict OurVerdict(const Case& c, const std::vector<float>& samples, double margin) {
  AudioBeaconDecoder decoder(kRate, {.acceptMargin = margin});
  std::vector<std::string> found;
  decoder.onBeacon([&](const AudioBeacon& b) {
    found.push_back(b.payload);
    if (b.payload != c.payload && gListMisses)
      std::printf("  wrong %s for %s, margin %.1f nats\n", b.payload.c_str(), c.payload.c_str(),
                  b.marginNats);
  });
  decoder.feed(samples.data(), samples.size());
  decoder.finish();
  Verdict verdict = kMissed;
  for (const std::string& payload : found) {
    if (payload != c.payload) return kWrong;
    verdict = kExact;
  }
  return verdict;
}

Verdict ReferenceVerdict(const Case& c, const std::vector<float>& samples) {
  char path[] = "/tmp/brx1-sweep-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return kMissed;
  std::vector<std::int16_t> pcm(samples.size());
  std::transform(samples.begin(), samples.end(), pcm.begin(), [](float s) {
    return std::int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767));
  });
  if (::write(fd, pcm.data(), pcm.size() * 2) < 0) std::perror("write");
  ::close(fd);
  const std::string command =
      std::string("multimon-ng -q -c -a MORSE_CW -t raw ") + path + " 2>/dev/null";
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    ::pclose(pipe);
  }
  ::unlink(path);
  std::string stripped;
  for (char ch : text)
    if (!std::isspace(static_cast<unsigned char>(ch))) stripped.push_back(char(std::toupper(ch)));
  Verdict verdict = kMissed;
  for (std::size_t at = stripped.find("BRX1"); at != std::string::npos;
       at = stripped.find("BRX1", at + 4)) {
    const std::string after = stripped.substr(at + 4, 24);
    if (after == c.payload) {
      verdict = kExact;
    } else if (after.size() == 24 &&
               std::all_of(after.begin(), after.end(), [](char ch) { return std::isxdigit(ch); })) {
      return kWrong;
    }
  }
  return verdict;
}

}  // namespace

// CPU time of this thread: on a shared machine the wall clock counts the others' work too.
double CpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

int LongRecording(double hours, double rate) {
  AudioBeaconDecoder decoder(rate);
  int found = 0, sent = 0;
  decoder.onBeacon([&](const AudioBeacon&) { ++found; });
  double audioSeconds = 0, decodeSeconds = 0, makeSeconds = 0;
  for (std::uint64_t seed = 1; audioSeconds < hours * 3600; ++seed) {
    const double made = CpuSeconds();
    Case c = MakeCase(10, seed);
    c.options.sampleRate = rate;
    c.options.leadSeconds = 10;
    c.options.tailSeconds = 10;
    const std::vector<float> samples = brx1::MakeKeyedSignal(c.text, c.options, c.seed);
    const double fed = CpuSeconds();
    decoder.feed(samples.data(), samples.size());
    const double done = CpuSeconds();
    makeSeconds += fed - made;
    decodeSeconds += done - fed;
    audioSeconds += double(samples.size()) / rate;
    ++sent;
  }
  decoder.finish();
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("%.2f h of audio at %.0f Hz: %d beacons sent, %d decoded\n", audioSeconds / 3600,
              rate, sent, found);
  std::printf("decoder %.1f s on one core: %.0fx real time (generator %.1f s)\n", decodeSeconds,
              audioSeconds / decodeSeconds, makeSeconds);
  std::printf("peak resident memory %.1f MB (generator's buffers for one beacon included)\n",
              double(usage.ru_maxrss) / 1024);
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--long") == 0)
    return LongRecording(std::atof(argv[2]), argc > 3 ? std::atof(argv[3]) : 48000);
  int perSnr = 32;
  bool reference = std::system("command -v multimon-ng >/dev/null 2>&1") == 0;
  double margin = brx1::AudioDecoderOptions{}.acceptMargin;
  // Another first seed makes another corpus of the same kind: a check that a change is no
  // tuning to the one corpus.
  std::uint64_t firstSeed = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-reference") == 0)
      reference = false;
    else if (std::strcmp(argv[i], "--margin") == 0 && i + 1 < argc)
      margin = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--misses") == 0)
      gListMisses = true;
    else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
      firstSeed = std::strtoull(argv[++i], nullptr, 10);
    else
      perSnr = std::atoi(argv[i]);
  }
  std::printf("%d beacons per SNR, first seed %llu, acceptance margin %.1f nats\n", perSnr,
              static_cast<unsigned long long>(firstSeed), margin);
  std::printf("%8s  %21s  %21s\n", "SNR dB", "ours exact/wrong/miss",
              reference ? "reference e/w/m" : "");
  int total[2][3] = {};
  std::uint64_t seed = firstSeed;
  for (double snr : kSnrs) {
    int counts[2][3] = {};
    for (int k = 0; k < perSnr; ++k) {
      const Case c = MakeCase(snr, seed++);
      const std::vector<float> samples = brx1::MakeKeyedSignal(c.text, c.options, c.seed);
      const Verdict ours = OurVerdict(c, samples, margin);
      ++counts[0][ours];
      if (ours != kExact && gListMisses && snr >= 6)
        std::printf("  %s seed %llu: %.1f WPM jitter %.2f drift %+.2f fade %.2f/%.1f s%s\n",
                    ours == kWrong ? "wrong" : "missed", static_cast<unsigned long long>(c.seed),
                    c.options.wpm, c.options.jitter, c.options.speedDrift, c.options.fadeDepth,
                    c.options.fadePeriodSeconds, c.options.farnsworthWpm > 0 ? " Farnsworth" : "");
      if (reference) ++counts[1][ReferenceVerdict(c, samples)];
    }
    for (int who = 0; who < 2; ++who)
      for (int v = 0; v < 3; ++v) total[who][v] += counts[who][v];
    std::printf("%8.0f  %9d/%4d/%6d  ", snr, counts[0][0], counts[0][1], counts[0][2]);
    if (reference) std::printf("%9d/%4d/%6d", counts[1][0], counts[1][1], counts[1][2]);
    std::printf("\n");
    std::fflush(stdout);
  }
  std::printf("%8s  %9d/%4d/%6d  ", "all", total[0][0], total[0][1], total[0][2]);
  if (reference) std::printf("%9d/%4d/%6d", total[1][0], total[1][1], total[1][2]);
  std::printf("\n");
}
