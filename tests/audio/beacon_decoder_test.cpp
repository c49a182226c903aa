// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "audio/beacon_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/keyed_signal.h"

namespace brx1 {
namespace {

// The 24 hex digits sent after "BRX1 " in most cases. The non-beacon cases below show that 20 or
// 25 digits are refused.
constexpr const char* kPayload = "43CC40805A12300186A07F00";

// Feeds the samples in pieces of `chunk` with a shorter last piece: 10000 samples at 4096 go in as
// 4096, 4096 and 1808. finish() then hands out any beacon still pending at the end of input. The
// beacons come back in the order they were reported.
std::vector<AudioBeacon> Decode(const std::vector<float>& samples, double rate,
                                std::size_t chunk = 4096) {
  AudioBeaconDecoder decoder(rate);
  std::vector<AudioBeacon> beacons;
  decoder.onBeacon([&](const AudioBeacon& beacon) { beacons.push_back(beacon); });
  for (std::size_t at = 0; at < samples.size(); at += chunk)
    decoder.feed(samples.data() + at, std::min(chunk, samples.size() - at));
  decoder.finish();
  return beacons;
}

// One synthetic case. The seed fixes the noise and keyer faults, so a failure repeats run after
// run.
struct Recording {
  const char* name;
  std::string text;
  KeyedSignalOptions options;
  std::uint64_t seed;
};

// All other options keep their defaults, among them tone, lead and tail.
KeyedSignalOptions With(double rate, double wpm, double snr) {
  KeyedSignalOptions options;
  options.sampleRate = rate;
  options.wpm = wpm;
  options.snrDb = snr;
  return options;
}

// Beacons the decoder must read exactly, across rates, speeds, noise and a keyer's faults.
std::vector<Recording> Beacons() {
  // 1.0 / 0.0 is an infinite SNR, the case without noise. In "Grouped" the spaced groups join to
  // exactly kPayload (43CC40805A, 1, 2, 3, 0, 0186A0, 7F00), so the decoder must drop the spaces
  // between digits.
  std::vector<Recording> cases = {
      {"Clean8k20wpm", std::string("BRX1 ") + kPayload, With(8000, 20, 1.0 / 0.0), 1},
      {"Slow12wpm11k", std::string("BRX1 ") + kPayload, With(11025, 12, 12), 2},
      {"Fast30wpm48k", std::string("BRX1 ") + kPayload, With(48000, 30, 12), 3},
      {"Grouped", "BRX1 43 CC 40 80 5A 1 2 3 0 0186A0 7F 00", With(22050, 22, 10), 4},
      {"SixDb", std::string("BRX1 ") + kPayload, With(16000, 18, 6), 5},
  };
  // Several faults together: timing jitter, falling speed, a 40 % fade, and a tone moved to 520 Hz
  // that drifts by 25 Hz.
  Recording jitter{"JitterDriftFade", std::string("BRX1 ") + kPayload, With(22050, 24, 9), 6};
  jitter.options.jitter = 0.08;
  jitter.options.speedDrift = -0.08;
  jitter.options.fadeDepth = 0.4;
  jitter.options.toneHz = 520;
  jitter.options.toneDriftHz = 25;
  cases.push_back(jitter);
  // Letters keyed at 25 wpm but spaced as at 12 wpm.
  Recording farnsworth{"Farnsworth", std::string("BRX1 ") + kPayload, With(8000, 25, 12), 7};
  farnsworth.options.farnsworthWpm = 12;
  cases.push_back(farnsworth);
  return cases;
}

TEST(AudioBeaconDecoder, ReadsBeaconsExactlyWithTheirStartAndConfidence) {
  for (const Recording& r : Beacons()) {
    SCOPED_TRACE(r.name);
    // MakeKeyedSignal fills the span with where the keying starts and ends, the reference for the
    // decoder's times.
    KeyedSpan span{};
    const auto samples = MakeKeyedSignal(r.text, r.options, r.seed, &span);
    const auto beacons = Decode(samples, r.options.sampleRate);
    ASSERT_EQ(beacons.size(), 1u);
    EXPECT_EQ(beacons[0].payload, kPayload);
    EXPECT_NEAR(beacons[0].startSeconds, span.startSeconds, 0.03);
    EXPECT_NEAR(beacons[0].endSeconds, span.endSeconds, 0.03);
    EXPECT_GT(beacons[0].confidence, 0.95);
    // The tone is checked against the option, so for the jitter case 520 Hz, although the tone
    // drifts.
    EXPECT_NEAR(beacons[0].toneHz, r.options.toneHz, 40);
  }
}

TEST(AudioBeaconDecoder, FindsEveryBeaconOfALongRecordingInOrder) {
  KeyedSignalOptions options = With(8000, 20, 12);
  std::vector<float> samples = MakeKeyedSignal(std::string("BRX1 ") + kPayload, options, 11);
  // The length of the first recording in seconds, so that the second beacon's start can be
  // predicted.
  const double second = double(samples.size()) / options.sampleRate;
  const auto noise = MakeNoise(20, options, 12);
  samples.insert(samples.end(), noise.begin(), noise.end());
  // The noise was already made, so changing the options now moves only the second beacon to 16 wpm
  // and 820 Hz.
  options.wpm = 16;
  options.toneHz = 820;
  const auto other = MakeKeyedSignal("BRX1 0123456789ABCDEF01234567", options, 13);
  samples.insert(samples.end(), other.begin(), other.end());

  // 333 samples a piece, so that beacons and their marks straddle the boundaries between feed()
  // calls.
  const auto beacons = Decode(samples, options.sampleRate, 333);
  ASSERT_EQ(beacons.size(), 2u);
  EXPECT_EQ(beacons[0].payload, kPayload);
  EXPECT_EQ(beacons[1].payload, "0123456789ABCDEF01234567");
  // First recording, then 20 s of noise, then the second recording's default lead before its
  // keying.
  EXPECT_NEAR(beacons[1].startSeconds, second + 20 + options.leadSeconds, 0.03);
}

TEST(AudioBeaconDecoder, GivesABeaconOutSoonAfterItEnds) {
  KeyedSignalOptions options = With(8000, 20, 12);
  // A 10 s tail, so a beacon heard before the input runs out cannot come from the end of the
  // samples.
  options.tailSeconds = 10;
  KeyedSpan span{};
  const auto samples = MakeKeyedSignal(std::string("BRX1 ") + kPayload, options, 21, &span);
  AudioBeaconDecoder decoder(options.sampleRate);
  double heardAt = -1;
  std::size_t fed = 0;
  // No finish() is called: the beacon has to come out of feed() alone. heardAt is the amount of
  // audio fed when the callback fires.
  decoder.onBeacon([&](const AudioBeacon&) { heardAt = double(fed) / options.sampleRate; });
  for (; fed < samples.size() && heardAt < 0;) {
    const std::size_t chunk = std::min<std::size_t>(80, samples.size() - fed);  // 10 ms
    // fed grows before feed(), so it counts the piece during which the beacon is reported.
    fed += chunk;
    decoder.feed(samples.data() + fed - chunk, chunk);
  }
  // heardAt stays -1 if the loop ran through every sample without a beacon.
  ASSERT_GT(heardAt, 0) << "not before the input ended";
  EXPECT_LT(heardAt - span.endSeconds, 3.0);
}

// Beacons of the benchmark's corpus whose fade broke marks or gaps (a dit of the marker lost, a
// dit shortened, marks heard only against the fade's own level), and two whose fade took a dit
// at a letter's end or filled the gap between two dits: read exactly, or not at all, never
// wrongly.
TEST(AudioBeaconDecoder, ReadsBeaconsThatAFadeBrokeAndNeverAWrongOne) {
  const struct {
    const char* text;
    double snr, wpm, jitter, drift, fadeDepth, fadePeriod, farnsworthWpm, tone, toneDrift, lead;
    std::uint64_t seed;
    bool mustRead;
  } kFaded[] = {
      {"BRX1 13 22 1F EF CE E 2 2 2 27AAFD DC 7C", 6, 12.487, 0.0225, -0.0299, 0.517, 7.495, 8,
       770.0, 10.84, 3.175, 121, true},
      {"BRX1 40FFFD779799A70C647E5DD4", 12, 28.629, 0.0307, -0.0516, 0.673, 8.087, 0, 423.0, -3.35,
       1.234, 187, true},
      {"BRX1 3759A287550A566F451AB448", 9, 24.674104816518408, 0.10976274067034233,
       0.079055018844023967, 0.63147978080213862, 5.8816099843383487, 0, 583.77701474975436,
       22.106084983327342, 3.6105106289246147, 165, true},
      {"BRX1 EE ED 66 9B FC C 2 B 7 15FFC7 9C 40", 9, 23.626293305724708, 0.10059985459784222,
       0.016433820329708859, 0.66892560078641305, 4.729878957035746, 0, 569.72466865299316,
       -14.117343866018594, 2.1416915882141296, 200160, false},
      {"BRX1 9F CC 57 BA F0 D 3 9 F 680A60 5D 12", 6, 16.085, 0.0336, 0.0228, 0.478, 8.553, 8,
       939.2, -12.25, 2.129, 100100, false},
  };
  // Rows with mustRead false may give nothing, but one beacon at most, and its payload must be
  // exact.
  for (const auto& f : kFaded) {
    SCOPED_TRACE(f.text);
    KeyedSignalOptions options = With(22050, f.wpm, f.snr);
    options.jitter = f.jitter;
    options.speedDrift = f.drift;
    options.fadeDepth = f.fadeDepth;
    options.fadePeriodSeconds = f.fadePeriod;
    options.farnsworthWpm = f.farnsworthWpm;
    options.toneHz = f.tone;
    options.toneDriftHz = f.toneDrift;
    options.leadSeconds = f.lead;
    options.tailSeconds = 2;
    // Skips "BRX1 " (five characters) and removes the spaces, so "BRX1 13 22 1F …" yields the 24
    // digits that a beacon must carry.
    std::string payload(f.text + 5);
    std::erase(payload, ' ');
    const auto beacons = Decode(MakeKeyedSignal(f.text, options, f.seed), options.sampleRate);
    EXPECT_LE(beacons.size(), 1u);
    if (f.mustRead) {
      EXPECT_EQ(beacons.size(), 1u);
    }
    for (const AudioBeacon& beacon : beacons) EXPECT_EQ(beacon.payload, payload);
  }
}

// Nothing false is accepted: noise alone, and Morse that is not a beacon.
TEST(AudioBeaconDecoder, AcceptsNothingButBeacons) {
  // Only noise, 90 s of it, at two rates and two levels. Nothing must be reported.
  for (double rate : {8000.0, 22050.0}) {
    for (double snr : {0.0, 10.0}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, " << snr << " dB");
      EXPECT_TRUE(Decode(MakeNoise(90, With(rate, 20, snr), 31), rate).empty());
    }
  }
  const struct {
    const char* text;
    double wpm;
  } kNotBeacons[] = {
      {"CQ CQ DE DL1ABC DL1ABC K", 20},       {"BRX2 43CC40805A12300186A07F00", 20},
      {"BRX1 43CC40805A12300186A0", 18},       // 20 digits
      {"BRX1 43CC40805A12300186A07F00F", 22},  // 25 digits
      {"BRX1 43CC40805A1230O186A07F00", 20},   // a letter O among the digits
      {"VVV DE BRX1 BRX1 TEST TEST", 25},
  };
  for (const auto& morse : kNotBeacons) {
    for (double snr : {20.0, 8.0}) {
      SCOPED_TRACE(testing::Message() << morse.text << ", " << snr << " dB");
      const auto samples = MakeKeyedSignal(morse.text, With(8000, morse.wpm, snr), 41);
      EXPECT_TRUE(Decode(samples, 8000).empty());
    }
  }
}

// The levels are read between feed() calls: zero tone before any input, the keyed tone and SNR
// halfway through, and after 20 s of noise a long time since the signal with the SNR kept.
TEST(AudioBeaconDecoder, KnowsTheToneAndTheLevelOfWhatItHears) {
  KeyedSignalOptions options = With(8000, 20, 10);
  options.toneHz = 910;
  const auto samples = MakeKeyedSignal(std::string("BRX1 ") + kPayload, options, 51);
  AudioBeaconDecoder decoder(options.sampleRate);
  EXPECT_EQ(decoder.levels().toneHz, 0);
  decoder.feed(samples.data(), samples.size() / 2);
  EXPECT_NEAR(decoder.levels().toneHz, 910, 10);
  EXPECT_NEAR(decoder.levels().snrDb, 10, 3);
  EXPECT_LT(decoder.levels().secondsSinceSignal, 1);
  // Between beacons the level is the last beacon's, not that of the noise's loudest bursts.
  decoder.feed(samples.data() + samples.size() / 2, samples.size() - samples.size() / 2);
  const auto noise = MakeNoise(20, options, 52);
  decoder.feed(noise.data(), noise.size());
  EXPECT_NEAR(decoder.levels().snrDb, 10, 3);
  EXPECT_GT(decoder.levels().secondsSinceSignal, 5);
}

}  // namespace
}  // namespace brx1
