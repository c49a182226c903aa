// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Keyed Morse audio made to order, the same for the same seed: what a station's receiver would
// hand the decoder, with the faults of a real pass (a hand's or a keyer's jitter, a speed that
// drifts, slow fading, Doppler, white noise) behind a 500 Hz receiver filter. The tests and the
// benchmarks make their recordings with it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace brx1 {

struct KeyedSignalOptions {
  double sampleRate = 8000;
  double toneHz = 700;
  double toneDriftHz = 0;  // the tone moves by this much, linearly, over the recording
  double wpm = 20;         // character speed (PARIS: a unit is 1.2 / wpm seconds)
  // Farnsworth spacing: the gaps between letters and words stretched to this overall speed; 0 (or
  // not below wpm) keeps the standard gaps.
  double farnsworthWpm = 0;
  double jitter = 0;      // standard deviation of each element's log duration
  double speedDrift = 0;  // the unit grows by this fraction from the first element to the last
  double fadeDepth = 0;   // 0 to 1: the amplitude dips by this fraction, slowly
  double fadePeriodSeconds = 5;
  // Signal (key down) against noise in 500 Hz, in dB; noise-free when not finite.
  double snrDb = 1.0 / 0.0;
  bool receiverFilter = true;  // a 500 Hz band-pass around the tone, as a CW filter
  double leadSeconds = 1;      // silence (noise) before the first element
  double tailSeconds = 1;      // and after the last
  double amplitude = 0.25;     // of the key-down tone
};

// Where one keyed text lies in the recording.
struct KeyedSpan {
  double startSeconds;
  double endSeconds;
};

// Keys `text` (letters of MorseCodeOf, blanks as word gaps) into mono samples.
std::vector<float> MakeKeyedSignal(std::string_view text, const KeyedSignalOptions& options,
                                   std::uint64_t seed, KeyedSpan* span = nullptr);

// Noise alone, with the same level and filter as MakeKeyedSignal's at this SNR.
std::vector<float> MakeNoise(double seconds, const KeyedSignalOptions& options, std::uint64_t seed);

}  // namespace brx1
