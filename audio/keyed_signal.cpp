// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "audio/keyed_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "audio/morse_code.h"

namespace brx1 {
namespace {

// One mark or gap of the keying, measured in Morse units before speed, drift, Farnsworth stretch
// and jitter turn it into seconds.
struct Element {
  bool keyDown;
  double units;    // nominal length
  bool stretched;  // a gap between letters or words, which Farnsworth spacing lengthens
};

// Marks and gaps alternate and the list starts with a mark. Within a letter, gaps are 1 unit. A
// blank only marks the next letter gap as a word gap. For example, "E T" gives mark 1, stretched
// gap 7, mark 3. Leading and trailing blanks, and characters with no code, add nothing.
std::vector<Element> ElementsOf(std::string_view text) {
  std::vector<Element> elements;
  bool letterBefore = false;
  bool blankBefore = false;
  for (char c : text) {
    if (c == ' ') {
      blankBefore = true;
      continue;
    }
    // Letters are looked up in upper case, so lower-case text keys the same.
    const std::string_view code = MorseCodeOf(static_cast<char>(std::toupper(c)));
    if (code.empty()) continue;
    // No gap comes before the first letter, so the keying never opens with silence.
    if (letterBefore) elements.push_back({false, blankBefore ? 7.0 : 3.0, true});
    for (std::size_t i = 0; i < code.size(); ++i) {
      if (i > 0) elements.push_back({false, 1, false});
      elements.push_back({true, code[i] == '-' ? 3.0 : 1.0, false});
    }
    letterBefore = true;
    blankBefore = false;
  }
  return elements;
}

// A second-order band-pass (constant peak gain), run twice for a steeper CW filter.
class BandPass {
 public:
  // Coefficients are divided by a0 so the recursion needs no leading term. For this
  // constant-peak-gain form b1 is zero, so it is never stored.
  BandPass(double centre, double width, double rate) {
    const double w = 2 * std::numbers::pi * centre / rate;
    const double alpha =
        std::sin(w) * std::sinh(std::log(2.0) / 2 * (width / centre) * w / std::sin(w));
    const double a0 = 1 + alpha;
    b0_ = alpha / a0;
    b2_ = -alpha / a0;
    a1_ = -2 * std::cos(w) / a0;
    a2_ = (1 - alpha) / a0;
  }
  // Transposed direct form II: z1_ and z2_ carry the filter's state from one sample to the next,
  // so one instance must see the samples in order.
  double operator()(double x) {
    const double y = b0_ * x + z1_;
    z1_ = -a1_ * y + z2_;
    z2_ = b2_ * x - a2_ * y;
    return y;
  }

 private:
  double b0_, b2_, a1_, a2_;
  double z1_ = 0, z2_ = 0;
};

// Adds the noise and runs the receiver filter over the samples.
void AddNoiseAndFilter(std::vector<double>& samples, const KeyedSignalOptions& options,
                       std::mt19937_64& random) {
  // An infinite snrDb keys a clean tone: no noise is drawn.
  if (std::isfinite(options.snrDb)) {
    // White noise of variance v holds v * 500 / (rate / 2) of its power in 500 Hz; the tone's
    // power is amplitude² / 2.
    const double signalPower = options.amplitude * options.amplitude / 2;
    const double noiseIn500 = signalPower / std::pow(10.0, options.snrDb / 10);
    // Worked example: amplitude 0.5 gives power 0.125. At 0 dB SNR and an 8000 Hz rate, sigma is
    // sqrt(0.125 * 4000 / 500) = 1.
    const double sigma = std::sqrt(noiseIn500 * (options.sampleRate / 2) / 500);
    std::normal_distribution<double> noise(0, sigma);
    for (double& s : samples) s += noise(random);
  }
  if (options.receiverFilter) {
    BandPass first(options.toneHz, 500, options.sampleRate);
    BandPass second(options.toneHz, 500, options.sampleRate);
    // Two cascaded passes at the same centre and 500 Hz width give the steeper skirts.
    for (double& s : samples) s = second(first(s));
  }
}

std::vector<float> ToFloat(const std::vector<double>& samples) {
  std::vector<float> out(samples.size());
  // Noise can push samples past full scale, so they are clipped to [-1, 1] before narrowing to
  // float.
  std::transform(samples.begin(), samples.end(), out.begin(),
                 [](double s) { return static_cast<float>(std::clamp(s, -1.0, 1.0)); });
  return out;
}

}  // namespace

std::vector<float> MakeKeyedSignal(std::string_view text, const KeyedSignalOptions& options,
                                   std::uint64_t seed, KeyedSpan* span) {
  std::mt19937_64 random(seed);
  const std::vector<Element> elements = ElementsOf(text);
  // The PARIS convention gives the unit in seconds, e.g. 20 WPM gives 0.06 s.
  const double unit = 1.2 / options.wpm;
  // Farnsworth: the extra time of a standard word (PARIS, 50 units, 19 of them letter and word
  // gaps) spread over those gaps.
  double gapStretch = 1;
  if (options.farnsworthWpm > 0 && options.farnsworthWpm < options.wpm) {
    // Example: 20 WPM characters at 10 WPM Farnsworth. Extra is 6 - 3 = 3 s, so gapStretch = (1.14
    // + 3) / 1.14 ≈ 3.63.
    const double extra = 50 * 1.2 / options.farnsworthWpm - 50 * unit;
    gapStretch = (19 * unit + extra) / (19 * unit);
  }
  std::normal_distribution<double> jitter(0, options.jitter);
  std::vector<double> lengths;
  double keyedSeconds = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // Progress runs from 0 at the first element to 1 at the last, so speedDrift lengthens elements
    // linearly along the text.
    const double progress = elements.size() > 1 ? double(i) / double(elements.size() - 1) : 0;
    double length = elements[i].units * unit * (1 + options.speedDrift * progress);
    if (elements[i].stretched) length *= gapStretch;
    // Jitter multiplies each length by a log-normal factor, so lengths stay positive.
    if (options.jitter > 0) length *= std::exp(jitter(random));
    lengths.push_back(length);
    keyedSeconds += length;
  }
  const double rate = options.sampleRate;
  const std::size_t total =
      static_cast<std::size_t>((options.leadSeconds + keyedSeconds + options.tailSeconds) * rate);
  std::vector<double> samples(total, 0.0);
  // Key down with 4 ms raised-cosine edges, as a keyer shapes them against clicks.
  const double edge = 0.004 * rate;
  const double fadePhase = std::uniform_real_distribution<double>(0, 2 * std::numbers::pi)(random);
  double at = options.leadSeconds * rate;
  double phase = 0;
  double lastSample = at;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const double length = lengths[i] * rate;
    if (elements[i].keyDown) {
      // The phase runs on from where the last element left it: one continuous oscillator.
      const std::size_t first = static_cast<std::size_t>(at);
      // The mark's end is clamped to the buffer, which total's truncation can leave one sample
      // short.
      const std::size_t last = std::min(total, static_cast<std::size_t>(at + length));
      // The phase is advanced through the silent samples since the last mark, as if the oscillator
      // had kept running.
      for (std::size_t n = static_cast<std::size_t>(lastSample); n < first; ++n) {
        const double tone = options.toneHz + options.toneDriftHz * double(n) / double(total);
        phase += 2 * std::numbers::pi * tone / rate;
      }
      for (std::size_t n = first; n < last; ++n) {
        const double t = double(n) / rate;
        const double tone = options.toneHz + options.toneDriftHz * double(n) / double(total);
        phase += 2 * std::numbers::pi * tone / rate;
        const double fromStart = double(n) - at, toEnd = at + length - double(n);
        double shape = 1;
        if (fromStart < edge) shape = 0.5 - 0.5 * std::cos(std::numbers::pi * fromStart / edge);
        if (toEnd < edge)
          shape = std::min(shape, 0.5 - 0.5 * std::cos(std::numbers::pi * toEnd / edge));
        // The fade swings between 1 and 1 - fadeDepth once per fadePeriodSeconds, starting at a
        // random phase.
        const double fade =
            1 - options.fadeDepth *
                    (0.5 - 0.5 * std::cos(2 * std::numbers::pi * t / options.fadePeriodSeconds +
                                          fadePhase));
        samples[n] = options.amplitude * fade * shape * std::sin(phase);
      }
      lastSample = static_cast<double>(last);
    }
    at += length;
  }
  // The span covers only the keyed part in seconds, taken from the unrounded lengths.
  if (span) *span = {options.leadSeconds, options.leadSeconds + keyedSeconds};
  // Noise and the filter cover the lead and the tail too.
  AddNoiseAndFilter(samples, options, random);
  return ToFloat(samples);
}

// This is the same noise and filter path with no tone, so equal options give the same noise level
// as a keyed signal.
std::vector<float> MakeNoise(double seconds, const KeyedSignalOptions& options,
                             std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<double> samples(static_cast<std::size_t>(seconds * options.sampleRate), 0.0);
  AddNoiseAndFilter(samples, options, random);
  return ToFloat(samples);
}

}  // namespace brx1
