// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The beacon decoder's timing, its keying constants and the scores of Morse lengths: shared by
// its front end (audio/beacon_decoder.cpp) and its matching (audio/beacon_match.cpp).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>

namespace brx1::audio_detail {

inline constexpr double kStepSeconds = 0.005;
inline constexpr double kBlockSeconds = 0.5;
inline constexpr std::size_t kToneBlocks = 4;  // the tone is the peak of the last two seconds
inline constexpr double kLowestTone = 300, kHighestTone = 1200;
inline constexpr double kNoiseSpan = 150;         // Hz either side of the tone for the noise level
inline constexpr double kToneSpan = 25;           // Hz either side of the tone left out of it
inline constexpr std::size_t kRecentSteps = 300;  // 1.5 seconds of envelope for the signal level
inline constexpr int kLevelEvery = 10;            // steps between two updates of the signal level
inline constexpr std::size_t kLevelLookahead = 40;  // steps a step waits for the levels after it
inline constexpr double kSwitchPrice = 6;           // nats that every change of the keying costs
// A step this many times the noise is taken as key down when the signal level is measured; it
// needs this many such steps in the last 1.5 seconds, else the last level holds.
inline constexpr double kHighPower = 4;
inline constexpr std::size_t kFewestHigh = 8;
inline constexpr std::size_t kDecisionLag = 100;  // steps the keying is decided behind the input
inline constexpr int kOpenGapSteps = 150;         // a gap this long ends a beacon while it lasts
inline constexpr std::int64_t kKeptRunSteps = 24000;  // two minutes of marks and gaps
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// Morse timing as log-normal lengths around their nominal units, in the log of the ratio of a
// measured length to the unit. Standard deviations from the corpus: wide enough for a keyer's
// jitter and a drifting speed, narrow enough that a dit is never a dah.
struct LogNormal {
  double mean, sigma;
  double operator()(double logRatio) const {
    const double z = (logRatio - mean) / sigma;
    return -0.5 * z * z - std::log(sigma);
  }
};
inline const LogNormal kDit{0, 0.25};
inline const LogNormal kDah{std::log(3.0), 0.2};
inline const LogNormal kIntraGap{0, 0.3};
inline const LogNormal kLetterGap{std::log(3.0), 0.22};
inline const LogNormal kWordGap{std::log(7.0), 0.25};
// Farnsworth gaps: anywhere from 3 to 60 units, evenly in the log, at a low prior.
inline constexpr double kFarnsworthLow = 1.0986, kFarnsworthHigh = 4.0943;
inline const double kFarnsworthLogDensity =
    -std::log(kFarnsworthHigh - kFarnsworthLow) + std::log(0.05);

// The shortest gap between letters, and the longest within one, in units: what keeps a path from
// cutting a letter in two or gluing two together.
inline constexpr double kShortestBoundary = 1.7, kLongestIntra = 2.0;
inline constexpr double kEndGap = 3.5;         // the silence after a beacon's last letter, at least
inline constexpr double kWorstElement = 0.65;  // |log(length / nominal)| of a mark, at most
// The marker only proposes a start and a unit, the payload's fit decides: it may be looser.
inline constexpr double kWorstMarkerElement = 0.9;
// Every mark and gap of an accepted beacon is one that the keying would lose at least this many
// nats by turning over.
inline constexpr double kSurestKeying = 2;
// A payload whose weakest letter clears this many nats may hold this many marks or gaps that the
// keying was less sure of, inside the payload.
inline constexpr std::size_t kMostUnsure = 2;
inline constexpr double kUnsureMargin = 6;
// A beacon decided again in a fade: each step's level is that of the marks of the round before
// within this many steps of it, and not below this many times the noise; two rounds.
inline constexpr double kRekeyReach = 80;
inline constexpr int kRekeyRounds = 2;
inline constexpr double kFewestRekeyLevel = 1.5;
// The search inside a fade: a step's level is that of the steps within kFadeReach of it that
// stand kFadeHighPower times above the noise, when there are kFewestFadeHigh of them; it looks
// back over a minute (the longest beacon, at 12 WPM with Farnsworth gaps) and needs
// kFewestFadeMarks marks of the first keying there.
inline constexpr std::int64_t kFadeReach = 60;
inline constexpr double kFadeHighPower = 2.5;
inline constexpr std::size_t kFewestFadeHigh = 6;
inline constexpr std::int64_t kFadeSearchSteps = 12000;
inline constexpr int kFewestFadeMarks = 40;

inline double MarkScore(double logRatio, bool dah) {
  return dah ? kDah(logRatio) : kDit(logRatio);
}
inline double BoundaryScore(double logRatio) {
  double best = kLetterGap(logRatio) + std::log(0.65);
  best = std::max(best, kWordGap(logRatio) + std::log(0.3));
  if (logRatio >= kFarnsworthLow && logRatio <= kFarnsworthHigh)
    best = std::max(best, kFarnsworthLogDensity);
  return best;
}

// log I0(x), the modified Bessel function of the first kind, order 0.
inline double LogBesselI0(double x) {
  if (x < 15) return std::log(std::cyl_bessel_i(0.0, x));
  return x - 0.5 * std::log(2 * std::numbers::pi * x) + std::log1p(1 / (8 * x));
}

}  // namespace brx1::audio_detail
