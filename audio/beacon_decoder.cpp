// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "audio/beacon_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>

#include "audio/morse_code.h"

namespace brx1 {
namespace {

constexpr double kStepSeconds = 0.005;
constexpr double kBlockSeconds = 0.5;
constexpr std::size_t kToneBlocks = 4;  // the tone is the peak of the last two seconds
constexpr double kLowestTone = 300, kHighestTone = 1200;
constexpr double kNoiseSpan = 150;           // Hz either side of the tone for the noise level
constexpr double kToneSpan = 25;             // Hz either side of the tone left out of it
constexpr std::size_t kRecentSteps = 300;    // 1.5 seconds of envelope for the signal level
constexpr int kLevelEvery = 10;              // steps between two updates of the signal level
constexpr std::size_t kLevelLookahead = 40;  // steps a step waits for the levels after it
constexpr double kSwitchPrice = 6;           // nats that every change of the keying costs
// A step this many times the noise is taken as key down when the signal level is measured; it
// needs this many such steps in the last 1.5 seconds, else the last level holds.
constexpr double kHighPower = 4;
constexpr std::size_t kFewestHigh = 8;
constexpr std::size_t kDecisionLag = 100;      // steps the keying is decided behind the input
constexpr int kOpenGapSteps = 150;             // a gap this long ends a beacon while it lasts
constexpr std::int64_t kKeptRunSteps = 24000;  // two minutes of marks and gaps
constexpr double kInf = std::numeric_limits<double>::infinity();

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
const LogNormal kDit{0, 0.25};
const LogNormal kDah{std::log(3.0), 0.2};
const LogNormal kIntraGap{0, 0.3};
const LogNormal kLetterGap{std::log(3.0), 0.22};
const LogNormal kWordGap{std::log(7.0), 0.25};
// Farnsworth gaps: anywhere from 3 to 60 units, evenly in the log, at a low prior.
constexpr double kFarnsworthLow = 1.0986, kFarnsworthHigh = 4.0943;
const double kFarnsworthLogDensity = -std::log(kFarnsworthHigh - kFarnsworthLow) + std::log(0.05);

// The shortest gap between letters, and the longest within one, in units: what keeps a path from
// cutting a letter in two or gluing two together.
constexpr double kShortestBoundary = 1.7, kLongestIntra = 2.0;
constexpr double kEndGap = 3.5;         // the silence after a beacon's last letter, at least
constexpr double kWorstElement = 0.65;  // |log(length / nominal)| of a mark, at most
// The marker only proposes a start and a unit, the payload's fit decides: it may be looser.
constexpr double kWorstMarkerElement = 0.9;
// Every mark and gap of an accepted beacon is one that the keying would lose at least this many
// nats by turning over.
constexpr double kSurestKeying = 2;
// A payload whose weakest letter clears this many nats may hold this many marks or gaps that the
// keying was less sure of, inside the payload.
constexpr std::size_t kMostUnsure = 2;
constexpr double kUnsureMargin = 6;
// A beacon decided again in a fade: each step's level is that of the marks of the round before
// within this many steps of it, and not below this many times the noise; two rounds.
constexpr double kRekeyReach = 80;
constexpr int kRekeyRounds = 2;
constexpr double kFewestRekeyLevel = 1.5;
// The search inside a fade: a step's level is that of the steps within kFadeReach of it that
// stand kFadeHighPower times above the noise, when there are kFewestFadeHigh of them; it looks
// back over a minute (the longest beacon, at 12 WPM with Farnsworth gaps) and needs
// kFewestFadeMarks marks of the first keying there.
constexpr std::int64_t kFadeReach = 60;
constexpr double kFadeHighPower = 2.5;
constexpr std::size_t kFewestFadeHigh = 6;
constexpr std::int64_t kFadeSearchSteps = 12000;
constexpr int kFewestFadeMarks = 40;

double MarkScore(double logRatio, bool dah) {
  return dah ? kDah(logRatio) : kDit(logRatio);
}
double BoundaryScore(double logRatio) {
  double best = kLetterGap(logRatio) + std::log(0.65);
  best = std::max(best, kWordGap(logRatio) + std::log(0.3));
  if (logRatio >= kFarnsworthLow && logRatio <= kFarnsworthHigh)
    best = std::max(best, kFarnsworthLogDensity);
  return best;
}

// log I0(x), the modified Bessel function of the first kind, order 0.
double LogBesselI0(double x) {
  if (x < 15) return std::log(std::cyl_bessel_i(0.0, x));
  return x - 0.5 * std::log(2 * std::numbers::pi * x) + std::log1p(1 / (8 * x));
}

// In-place radix-2 FFT; `size` a power of two.
void Fft(std::vector<std::complex<double>>& data) {
  const std::size_t n = data.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / double(length));
    for (std::size_t start = 0; start < n; start += length) {
      std::complex<double> w = 1;
      for (std::size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> a = data[start + k], b = data[start + k + length / 2] * w;
        data[start + k] = a + b;
        data[start + k + length / 2] = a - b;
        w *= step;
      }
    }
  }
}

// The marker "BRX1" as 16 marks: dah or dit, and whether a letter ends with the mark.
struct MarkerMark {
  bool dah;
  bool endsLetter;
};
constexpr std::array<MarkerMark, 16> kMarker = {{
    {true, false},
    {false, false},
    {false, false},
    {false, true},  // B -...
    {false, false},
    {true, false},
    {false, true},  // R .-.
    {true, false},
    {false, false},
    {false, false},
    {true, true},  // X -..-
    {false, false},
    {true, false},
    {true, false},
    {true, false},
    {true, true},  // 1 .----
}};

// The payload's alphabet.
struct PayloadLetter {
  char letter;
  std::string_view code;
};
const std::array<PayloadLetter, 16> kPayloadLetters = [] {
  std::array<PayloadLetter, 16> letters{};
  constexpr std::string_view kHex = "0123456789ABCDEF";
  for (std::size_t i = 0; i < kHex.size(); ++i) letters[i] = {kHex[i], MorseCodeOf(kHex[i])};
  return letters;
}();

constexpr int kPayloadLength = 24;

// The marker's dits that a fade may take, and how far the gap that swallowed one may be from its
// nominal length (the gaps either side and the dit), in the log.
constexpr std::array<int, 8> kDroppableDits = {1, 2, 3, 4, 6, 8, 9, 11};
constexpr double kWorstMergedGap = 0.4;

}  // namespace

AudioBeaconDecoder::AudioBeaconDecoder(double sampleRate, AudioDecoderOptions options)
    : rate_(sampleRate), options_(options) {
  fftSize_ = std::bit_ceil(static_cast<std::size_t>(rate_ * 0.1));
  blockSamples_ =
      fftSize_ * std::max<std::size_t>(1, std::lround(kBlockSeconds * rate_ / double(fftSize_)));
  block_.reserve(blockSamples_);
  window_.resize(fftSize_);
  for (std::size_t i = 0; i < fftSize_; ++i)
    window_[i] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(fftSize_)));
  lowBin_ = static_cast<std::size_t>((kLowestTone - kNoiseSpan) * double(fftSize_) / rate_);
  highBin_ = static_cast<std::size_t>((kHighestTone + kNoiseSpan) * double(fftSize_) / rate_) + 1;
  stepSamples_ = std::max<std::size_t>(1, std::lround(rate_ * kStepSeconds));
  recentPowers_.reserve(kRecentSteps);
}

void AudioBeaconDecoder::feed(const float* samples, std::size_t count) {
  while (count > 0) {
    const std::size_t take = std::min(count, blockSamples_ - block_.size());
    block_.insert(block_.end(), samples, samples + take);
    samples += take;
    count -= take;
    if (block_.size() == blockSamples_) processBlock();
  }
}

void AudioBeaconDecoder::finish() {
  if (!block_.empty()) processBlock();
  findTone();
  mixBlock();
  mixedNext_.clear();
  for (double power : waitingPowers_) weighStep(power);
  waitingPowers_.clear();
  // Decide every step still waiting, along the best path.
  if (!backPointers_.empty()) {
    std::vector<bool> states(backPointers_.size());
    bool on = onScore_ > offScore_;
    for (std::size_t k = backPointers_.size(); k-- > 0;) {
      states[k] = on;
      on = on ? (backPointers_[k] & 1) == 0 : (backPointers_[k] & 2) != 0;
    }
    for (std::size_t k = 0; k < states.size(); ++k)
      emitDecision(states[k], decidedSteps_ + std::int64_t(k), stepLlrs_[k]);
    decidedSteps_ += std::int64_t(states.size());
    backPointers_.clear();
    stepLlrs_.clear();
  }
  // The input's end is a silence that never ends.
  if (runOpen_) {
    if (current_.mark) {
      closeRun();
      current_ = {false, decidedSteps_, 1 << 20, 0};
    } else {
      current_.length = 1 << 20;
    }
    closeRun();
    runOpen_ = false;
  }
}

void AudioBeaconDecoder::processBlock() {
  // A block is mixed down once the next one's spectrum is in: the tone of a beacon's first
  // half second is then found with the beacon's own keying beside it.
  findTone();
  mixBlock();
  std::swap(block_, mixedNext_);
  block_.clear();
}

void AudioBeaconDecoder::findTone() {
  std::vector<double> spectrum(highBin_ - lowBin_ + 1, 0.0);
  std::vector<std::complex<double>> frame(fftSize_);
  std::size_t frames = 0;
  for (std::size_t at = 0; at + fftSize_ <= block_.size(); at += fftSize_) {
    for (std::size_t i = 0; i < fftSize_; ++i) frame[i] = block_[at + i] * window_[i];
    Fft(frame);
    for (std::size_t b = lowBin_; b <= highBin_; ++b) spectrum[b - lowBin_] += std::norm(frame[b]);
    ++frames;
  }
  if (frames == 0) return;
  for (double& p : spectrum) p /= double(frames);
  blockSpectra_.push_back(std::move(spectrum));
  if (blockSpectra_.size() > kToneBlocks) blockSpectra_.pop_front();

  std::vector<double> sum(blockSpectra_.front().size(), 0.0);
  for (const auto& s : blockSpectra_)
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += s[i];
  const double binHz = rate_ / double(fftSize_);
  auto binOf = [&](double hz) {
    return static_cast<std::size_t>(std::lround(hz / binHz)) - lowBin_;
  };
  std::size_t peak = binOf(kLowestTone);
  for (std::size_t i = peak; i <= binOf(kHighestTone); ++i)
    if (sum[i] > sum[peak]) peak = i;
  // The noise next to the peak: the median of the bins beside it.
  std::vector<double> beside;
  const double peakHz = double(peak + lowBin_) * binHz;
  for (std::size_t i = 0; i < sum.size(); ++i) {
    const double distance = std::abs(double(i + lowBin_) * binHz - peakHz);
    if (distance > kToneSpan && distance <= kNoiseSpan) beside.push_back(sum[i]);
  }
  if (beside.empty()) return;
  std::nth_element(beside.begin(), beside.begin() + beside.size() / 2, beside.end());
  const double median = beside[beside.size() / 2];
  // A tone stands well out of the noise; noise alone leaves the last tone as it was.
  if (toneHz_ == 0 || sum[peak] > 4 * median) {
    double offset = 0;  // parabolic interpolation between the bins
    if (peak > 0 && peak + 1 < sum.size()) {
      const double a = sum[peak - 1], b = sum[peak], c = sum[peak + 1];
      const double d = a - 2 * b + c;
      if (d < 0) offset = 0.5 * (a - c) / d;
    }
    toneHz_ = (double(peak + lowBin_) + offset) * binHz;
  }
  // Mean noise power per bin from the median of sums of several exponential powers, then the
  // noise of one envelope step: a Hann frame holds the noise's power times the sum of the
  // window's squares, a 10 ms Goertzel window times its length.
  double windowPower = 0;
  for (float w : window_) windowPower += double(w) * w;
  const double blocks = double(blockSpectra_.size());
  noisePerBin_ = median / blocks / (blocks * frames > 3 ? 1.0 : std::log(2.0));
  noiseLevel_ = noisePerBin_ / windowPower * double(2 * stepSamples_);
}

void AudioBeaconDecoder::mixBlock() {
  const std::complex<double> turn = std::polar(1.0, -2 * std::numbers::pi * toneHz_ / rate_);
  std::complex<double> rotor = std::polar(1.0, phase_);
  for (float sample : mixedNext_) {
    half_ += double(sample) * rotor;
    rotor *= turn;
    if (++inHalf_ == stepSamples_) {
      rotor /= std::abs(rotor);  // keeps the rotor on the unit circle
      addStep(std::norm(previousHalf_ + half_));
      previousHalf_ = half_;
      half_ = 0;
      inHalf_ = 0;
    }
  }
  phase_ = std::arg(rotor);
}

void AudioBeaconDecoder::addStep(double power) {
  if (recentPowers_.size() < kRecentSteps) {
    recentPowers_.push_back(power);
  } else {
    recentPowers_[recentAt_] = power;
    recentAt_ = (recentAt_ + 1) % kRecentSteps;
  }
  stepPowers_.push_back(float(power));
  if (stepPowers_.size() > std::size_t(kKeptRunSteps)) {
    stepPowers_.pop_front();
    ++firstPowerStep_;
  }
  if (++steps_ % kLevelEvery == 0) updateLevels();
  // A step is weighed a little later, with levels that have seen what follows it: the first
  // marks after a long silence then meet the level of their own signal.
  waitingPowers_.push_back(power);
  if (waitingPowers_.size() > kLevelLookahead) {
    weighStep(waitingPowers_.front());
    waitingPowers_.pop_front();
  }
}

void AudioBeaconDecoder::weighStep(double power) {
  double llr = -5;
  if (noiseLevel_ > 0) {
    const double a2 = signalLevel_ > 0 ? signalLevel_ : 20 * noiseLevel_;
    llr = -a2 / noiseLevel_ + LogBesselI0(2 * std::sqrt(a2 * power) / noiseLevel_);
    // Windows overlap by half, so neighbouring steps share their evidence.
    llr = std::clamp(0.5 * llr, -15.0, 15.0);
  }
  decideStep(llr);
}

void AudioBeaconDecoder::updateLevels() {
  if (noiseLevel_ <= 0) return;
  // Key-down steps: those far above the noise. Their median, less the noise, is the signal's
  // power; too few of them (a long gap, noise alone) keep the last level.
  std::vector<double> high;
  for (double p : recentPowers_)
    if (p > kHighPower * noiseLevel_) high.push_back(p);
  if (high.size() < kFewestHigh) return;
  std::nth_element(high.begin(), high.begin() + high.size() / 2, high.end());
  signalLevel_ = std::max(high[high.size() / 2] - noiseLevel_, 3 * noiseLevel_);
}

void AudioBeaconDecoder::decideStep(double llr) {
  const double stayOn = onScore_, toOn = offScore_ - kSwitchPrice;
  const double stayOff = offScore_, toOff = onScore_ - kSwitchPrice;
  std::uint8_t from = 0;
  if (toOn > stayOn) from |= 1;    // on came from off
  if (toOff > stayOff) from |= 2;  // off came from on
  onScore_ = std::max(stayOn, toOn) + llr;
  offScore_ = std::max(stayOff, toOff);
  const double top = std::max(onScore_, offScore_);
  onScore_ -= top;
  offScore_ -= top;
  backPointers_.push_back(from);
  stepLlrs_.push_back(float(llr));
  if (backPointers_.size() <= kDecisionLag) return;
  bool on = onScore_ > offScore_;
  for (std::size_t k = backPointers_.size() - 1; k > 0; --k)
    on = on ? (backPointers_[k] & 1) == 0 : (backPointers_[k] & 2) != 0;
  emitDecision(on, decidedSteps_++, stepLlrs_.front());
  backPointers_.pop_front();
  stepLlrs_.pop_front();
}

void AudioBeaconDecoder::emitDecision(bool mark, std::int64_t step, float llr) {
  if (!runOpen_) {
    current_ = {mark, step, 1, llr};
    runOpen_ = true;
    return;
  }
  if (current_.mark == mark) {
    ++current_.length;
    current_.evidence += llr;
    // A silence long enough to end a beacon is tried as one while it lasts, so that a beacon
    // shows as soon after its end as it can.
    if (!mark && current_.length == kOpenGapSteps) {
      const std::int64_t hidden = hiddenBefore_;
      tryCandidates(runsEnd(), current_.length);
      if (hiddenBefore_ == hidden) searchFade(current_.length);
    }
    return;
  }
  closeRun();
  current_ = {mark, step, 1, llr};
}

void AudioBeaconDecoder::closeRun() {
  if (current_.mark) noteHeardMark(current_);
  runs_.push_back(current_);
  onRunClosed();
}

void AudioBeaconDecoder::onRunClosed() {
  const std::int64_t last = runsEnd() - 1;
  markersTriedUpTo_ = std::max({markersTriedUpTo_, firstRun_, hiddenBefore_});
  for (; markersTriedUpTo_ + 31 <= last; ++markersTriedUpTo_) tryMarkerAt(markersTriedUpTo_);
  if (!run(last).mark) tryCandidates(last, run(last).length);
  dropOldRuns();
}

void AudioBeaconDecoder::dropOldRuns() {
  const std::int64_t newest = runs_.back().start;
  while (runs_.size() > 64 && newest - runs_.front().start > kKeptRunSteps) {
    runs_.pop_front();
    ++firstRun_;
  }
  std::erase_if(candidates_, [&](const Candidate& c) { return c.firstRun <= firstRun_; });
}

void AudioBeaconDecoder::tryMarkerAt(std::int64_t m) {
  Candidate c;
  if (findMarker(m, c)) candidates_.push_back(c);
}

bool AudioBeaconDecoder::findMarker(std::int64_t m, Candidate& c) const {
  c = {m, m + 32, 0, 0, -1};
  if (scoreMarker(m, -1, c.unit, c.markerScore)) return true;
  // A fade may have taken one dit of the marker: the best of the markers without one.
  bool found = false;
  for (int dropped : kDroppableDits) {
    double unit = 0, score = 0;
    if (scoreMarker(m, dropped, unit, score) && (!found || score > c.markerScore)) {
      c = {m, m + 30, unit, score, dropped};
      found = true;
    }
  }
  return found;
}

bool AudioBeaconDecoder::scoreMarker(std::int64_t m, int dropped, double& unit,
                                     double& score) const {
  if (!run(m).mark) return false;
  // Lengths of the marker's marks and of the gaps after them. The 10 ms window widens a mark by
  // a step, the keying's soft edges and the receiver filter narrow it by as much: measured on
  // the corpus, marks and gaps come out at their keyed lengths within half a step.
  struct Heard {
    const MarkerMark* expected;
    double mark, gap;
    double mergedUnits;  // the nominal length of a gap that swallowed a lost dit, else 0
  };
  std::array<Heard, 16> heard{};
  std::size_t count = 0;
  double sum = 0, units = 0;
  for (std::size_t i = 0; i < kMarker.size(); ++i) {
    if (int(i) == dropped) continue;
    Heard& h = heard[count];
    h = {&kMarker[i], double(run(m + 2 * std::int64_t(count)).length),
         double(run(m + 2 * std::int64_t(count) + 1).length), 0};
    ++count;
    sum += h.mark;
    units += kMarker[i].dah ? 3 : 1;
    if (int(i) + 1 == dropped) {
      auto gapUnits = [](const MarkerMark& mark) { return mark.endsLetter ? 3.0 : 1.0; };
      h.mergedUnits = gapUnits(kMarker[i]) + 1 + gapUnits(kMarker[i + 1]);
    } else if (!kMarker[i].endsLetter) {
      sum += h.gap;
      units += 1;
    }
  }
  unit = sum / units;
  // 12 to 30 words per minute, with room for a drifting speed.
  if (unit < 0.035 / kStepSeconds || unit > 0.11 / kStepSeconds) return false;
  if (m > runsBegin() && run(m - 1).length / unit < kShortestBoundary) return false;
  score = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const Heard& h = heard[k];
    const MarkerMark& expected = *h.expected;
    const double markRatio = std::log(std::max(h.mark, 0.5) / unit);
    if (std::abs(markRatio - (expected.dah ? std::log(3.0) : 0.0)) > kWorstMarkerElement)
      return false;
    score += MarkScore(markRatio, expected.dah) -
             std::max(MarkScore(markRatio, false), MarkScore(markRatio, true));
    if (h.mergedUnits > 0) {
      if (std::abs(std::log(h.gap / unit / h.mergedUnits)) > kWorstMergedGap) return false;
      continue;
    }
    const double gapRatio = std::log(h.gap / unit);
    const double intra = kIntraGap(gapRatio), boundary = BoundaryScore(gapRatio);
    if (expected.endsLetter) {
      if (h.gap / unit < kShortestBoundary) return false;
      score += boundary - std::max(intra, boundary);
    } else {
      if (h.gap / unit > kLongestIntra) return false;
      score += intra - std::max(intra, boundary);
    }
  }
  return score >= -6;
}

void AudioBeaconDecoder::tryCandidates(std::int64_t endGapRun, int endGapLength) {
  for (std::size_t k = 0; k < candidates_.size();) {
    const Candidate c = candidates_[k];
    const std::int64_t span = endGapRun - c.payloadRun;
    if (span > 2 * 5 * kPayloadLength + 40) {  // more marks than any payload has
      candidates_.erase(candidates_.begin() + std::ptrdiff_t(k));
      continue;
    }
    Decoded decoded;
    const bool found = (span >= 2 * kPayloadLength - 1 && span % 2 == 1 &&
                        decodeBeacon(c, endGapRun, endGapLength, decoded)) ||
                       rekeyAndDecode(c, endGapRun, endGapLength, decoded);
    if (found) {
      accept(decoded);
      hiddenBefore_ = endGapRun;
      std::erase_if(candidates_,
                    [&](const Candidate& other) { return other.firstRun < endGapRun; });
      k = 0;
      continue;
    }
    ++k;
  }
}

bool AudioBeaconDecoder::decodeBeacon(const Candidate& c, std::int64_t endGapRun, int endGapLength,
                                      Decoded& decoded) {
  if (!decodePayload(c, endGapRun, endGapLength, c.unit, 0, decoded)) return false;
  refine(c, endGapRun, endGapLength, decoded);
  if (!decoded.fits || decoded.minMargin < options_.acceptMargin) return false;
  // The timing cannot tell a dah from two dits with a dit's gap between them, nor a dit from a
  // burst of noise: every mark and gap must also be one the keying was sure of. A payload that
  // is sure enough may hold a few it was not sure of (a dit shortened in a fade), as long as
  // turning each of them over spells no other payload that fits.
  std::vector<std::int64_t> unsure;
  for (std::int64_t r = c.firstRun; r < endGapRun; ++r)
    if (std::abs(double(run(r).evidence)) - 2 * kSwitchPrice < kSurestKeying) unsure.push_back(r);
  // A dah may also be two dits whose gap the noise filled, a gap between letters one that a
  // fade emptied of a dit.
  for (std::size_t n = 0; n < decoded.payload.size(); ++n) {
    const std::string_view code = MorseCodeOf(decoded.payload[n]);
    const std::int64_t first = decoded.letterStarts[n];
    for (std::size_t i = 0; i < code.size(); ++i)
      if (code[i] == '-' && dahMayBeSplit(run(first + 2 * std::int64_t(i)), c.unit)) return false;
    const std::int64_t lastMark = first + 2 * std::int64_t(code.size() - 1);
    if (n + 1 < decoded.payload.size() &&
        gapMayHideDit(run(lastMark), run(lastMark + 1), run(lastMark + 2), c.unit))
      return false;
  }
  if (unsure.empty()) return true;
  if (unsure.size() > kMostUnsure || decoded.minMargin < kUnsureMargin) return false;
  for (std::int64_t r : unsure)
    if (r <= c.payloadRun || r + 1 >= endGapRun ||
        overturnedSpellsOther(c, r, endGapRun, endGapLength, decoded.payload))
      return false;
  return true;
}

bool AudioBeaconDecoder::dahMayBeSplit(const Run& dah, double unit) const {
  // Two dits and the gap between them last as long as a dah, and the keying's price on a change
  // may have filled a short gap in a fade. The timing cannot tell them apart, the steps can: the
  // dah's least sure stretch of a gap's length, away from its ends, weighed against the dah's own
  // level, must still be sure of key down.
  auto power = [&](std::int64_t step) {
    return double(stepPowers_[std::size_t(step - firstPowerStep_)]);
  };
  const std::int64_t end = dah.start + dah.length;
  if (dah.start < firstPowerStep_ || end > firstPowerStep_ + std::int64_t(stepPowers_.size()))
    return true;
  double mean = 0;
  for (std::int64_t t = dah.start; t < end; ++t) mean += power(t);
  const double a2 = std::max(mean / dah.length - noiseLevel_, kFewestRekeyLevel * noiseLevel_);
  auto llr = [&](std::int64_t t) {
    const double l = -a2 / noiseLevel_ + LogBesselI0(2 * std::sqrt(a2 * power(t)) / noiseLevel_);
    return std::clamp(0.5 * l, -15.0, 15.0);
  };
  const std::int64_t width = std::max<std::int64_t>(2, std::lround(unit) - 2);
  const std::int64_t first = dah.start + std::lround(0.5 * unit);
  const std::int64_t last = end - std::lround(0.5 * unit) - width;
  if (last < first) return false;
  double sum = 0;
  for (std::int64_t t = first; t < first + width; ++t) sum += llr(t);
  double weakest = sum;
  for (std::int64_t at = first + 1; at <= last; ++at) {
    sum += llr(at + width - 1) - llr(at - 1);
    weakest = std::min(weakest, sum);
  }
  return weakest < kSurestKeying;
}

bool AudioBeaconDecoder::gapMayHideDit(const Run& before, const Run& gap, const Run& after,
                                       double unit) const {
  // A dit that a fade took at a letter's end or start leaves a gap that passes for one between
  // letters or words: no stretch of a dit's length inside the gap, away from its ends, may be
  // less than 2 nats sure of key up, against the level of the marks either side.
  auto power = [&](std::int64_t step) {
    return double(stepPowers_[std::size_t(step - firstPowerStep_)]);
  };
  if (before.start < firstPowerStep_ ||
      after.start + after.length > firstPowerStep_ + std::int64_t(stepPowers_.size()))
    return true;
  auto levelOf = [&](const Run& mark) {
    double sum = 0;
    for (std::int64_t t = mark.start; t < mark.start + mark.length; ++t) sum += power(t);
    return sum / mark.length - noiseLevel_;
  };
  const double a2 =
      std::max(0.5 * (levelOf(before) + levelOf(after)), kFewestRekeyLevel * noiseLevel_);
  auto llr = [&](std::int64_t t) {
    const double l = -a2 / noiseLevel_ + LogBesselI0(2 * std::sqrt(a2 * power(t)) / noiseLevel_);
    return std::clamp(0.5 * l, -15.0, 15.0);
  };
  const std::int64_t width = std::max<std::int64_t>(2, std::lround(unit) - 2);
  const std::int64_t first = gap.start + std::lround(0.5 * unit);
  const std::int64_t last = gap.start + gap.length - std::lround(0.5 * unit) - width;
  if (last < first) return false;
  double sum = 0;
  for (std::int64_t t = first; t < first + width; ++t) sum += llr(t);
  double surest = sum;
  for (std::int64_t at = first + 1; at <= last; ++at) {
    sum += llr(at + width - 1) - llr(at - 1);
    surest = std::max(surest, sum);
  }
  return surest > -kSurestKeying;
}

bool AudioBeaconDecoder::overturnedSpellsOther(const Candidate& c, std::int64_t turned,
                                               std::int64_t endGapRun, int endGapLength,
                                               const std::string& payload) {
  // The runs of the beacon with `turned` taken into the runs beside it.
  std::vector<Run> runs;
  for (std::int64_t r = c.firstRun; r < endGapRun; ++r) {
    if (r == turned + 1) continue;
    Run merged = run(r);
    if (r + 1 == turned) {
      merged.length += run(turned).length + run(turned + 1).length;
      merged.evidence += run(turned).evidence + run(turned + 1).evidence;
      ++r;
    }
    runs.push_back(merged);
  }
  const Candidate other{0, c.payloadRun - c.firstRun, c.unit, c.markerScore, c.dropped};
  const std::vector<Run>* outer = rekeyed_;
  rekeyed_ = &runs;
  Decoded decoded;
  const std::int64_t end = std::int64_t(runs.size());
  bool spells = false;
  if ((end - other.payloadRun) % 2 == 1 &&
      decodePayload(other, end, endGapLength, c.unit, 0, decoded)) {
    refine(other, end, endGapLength, decoded);
    spells = decoded.fits && decoded.payload != payload;
  }
  rekeyed_ = outer;
  return spells;
}

std::vector<AudioBeaconDecoder::Run> AudioBeaconDecoder::rekey(const std::vector<Run>& heard,
                                                               std::int64_t from, std::int64_t to,
                                                               double unit) const {
  auto power = [&](std::int64_t step) {
    return double(stepPowers_[std::size_t(step - firstPowerStep_)]);
  };
  // Each mark's level, from its mean power; bursts shorter than half a unit are left out.
  struct MarkLevel {
    double centre, level, weight;
  };
  std::vector<MarkLevel> markLevels;
  for (const Run& mark : heard) {
    if (!mark.mark || mark.length < 0.5 * unit) continue;
    double sum = 0;
    for (std::int64_t t = mark.start; t < mark.start + mark.length; ++t) sum += power(t);
    markLevels.push_back(
        {double(mark.start) + 0.5 * mark.length,
         std::max(sum / mark.length - noiseLevel_, kFewestRekeyLevel * noiseLevel_),
         double(mark.length)});
  }
  if (markLevels.empty()) return {};

  std::vector<double> levels(std::size_t(to - from));
  std::size_t near = 0;
  for (std::size_t k = 0; k < levels.size(); ++k) {
    const double t = double(from) + double(k);
    while (near + 1 < markLevels.size() && markLevels[near + 1].centre <= t - kRekeyReach) ++near;
    double weighted = 0, weights = 0;
    for (std::size_t i = near; i < markLevels.size() && markLevels[i].centre <= t + kRekeyReach;
         ++i)
      if (std::abs(markLevels[i].centre - t) <= kRekeyReach) {
        weighted += markLevels[i].level * markLevels[i].weight;
        weights += markLevels[i].weight;
      }
    double a2 = weights > 0 ? weighted / weights : 0;
    if (weights == 0) {
      // No mark near: the nearest one's level.
      double closest = kInf;
      for (const MarkLevel& m : markLevels)
        if (std::abs(m.centre - t) < closest) closest = std::abs(m.centre - t), a2 = m.level;
    }
    levels[k] = a2;
  }
  return keyWithLevels(from, levels);
}

std::vector<AudioBeaconDecoder::Run> AudioBeaconDecoder::keyWithLevels(
    std::int64_t from, const std::vector<double>& levels) const {
  // The two-state Viterbi again, from key up to key up.
  const std::size_t count = levels.size();
  std::vector<std::uint8_t> back(count);
  std::vector<float> llrs(count);
  double onScore = -kInf, offScore = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const double a2 = levels[k];
    const double p = double(stepPowers_[std::size_t(from + std::int64_t(k) - firstPowerStep_)]);
    double llr = -a2 / noiseLevel_ + LogBesselI0(2 * std::sqrt(a2 * p) / noiseLevel_);
    llr = std::clamp(0.5 * llr, -15.0, 15.0);
    llrs[k] = float(llr);
    const double stayOn = onScore, toOn = offScore - kSwitchPrice;
    const double stayOff = offScore, toOff = onScore - kSwitchPrice;
    back[k] = std::uint8_t((toOn > stayOn ? 1 : 0) | (toOff > stayOff ? 2 : 0));
    onScore = std::max(stayOn, toOn) + llr;
    offScore = std::max(stayOff, toOff);
  }
  std::vector<bool> on(count);
  bool state = false;  // it ends key up
  for (std::size_t k = count; k-- > 0;) {
    on[k] = state;
    state = state ? (back[k] & 1) == 0 : (back[k] & 2) != 0;
  }
  std::vector<Run> rekeyed;
  for (std::size_t k = 0; k < count; ++k) {
    if (rekeyed.empty() || rekeyed.back().mark != on[k])
      rekeyed.push_back({on[k], from + std::int64_t(k), 0, 0});
    ++rekeyed.back().length;
    rekeyed.back().evidence += llrs[k];
  }
  return rekeyed;
}

std::vector<double> AudioBeaconDecoder::localLevels(std::int64_t from, std::int64_t to) const {
  // The level of the key-down steps within kFadeReach of each step: in a fade the level of the
  // last seconds stands far above the marks, here only the fade's own marks count. Too few
  // key-down steps near (a long gap) leave the lowest level, which any mark clears.
  const std::int64_t first = firstPowerStep_;
  const std::int64_t last = firstPowerStep_ + std::int64_t(stepPowers_.size());
  std::vector<double> levels(std::size_t(to - from));
  std::vector<double> high;
  double level = kFewestRekeyLevel * noiseLevel_;
  for (std::int64_t t = from; t < to; ++t) {
    if ((t - from) % kLevelEvery == 0) {
      high.clear();
      for (std::int64_t u = std::max(first, t - kFadeReach); u < std::min(last, t + kFadeReach);
           ++u) {
        const double p = stepPowers_[std::size_t(u - first)];
        if (p > kFadeHighPower * noiseLevel_) high.push_back(p);
      }
      level = kFewestRekeyLevel * noiseLevel_;
      if (high.size() >= kFewestFadeHigh) {
        std::nth_element(high.begin(), high.begin() + std::ptrdiff_t(high.size() / 2), high.end());
        level = std::max(high[high.size() / 2] - noiseLevel_, level);
      }
    }
    levels[std::size_t(t - from)] = level;
  }
  return levels;
}

void AudioBeaconDecoder::searchFade(int endGapLength) {
  // Only where the first keying heard enough marks for a beacon since the last one accepted.
  if (noiseLevel_ <= 0 || !runOpen_) return;
  const std::int64_t to = current_.start + std::min(endGapLength, kOpenGapSteps);
  std::int64_t from = std::max(firstPowerStep_, to - kFadeSearchSteps);
  if (hiddenBefore_ > firstRun_ && hiddenBefore_ <= runsEnd())
    from = std::max(from, run(hiddenBefore_ - 1).start + run(hiddenBefore_ - 1).length);
  if (to > firstPowerStep_ + std::int64_t(stepPowers_.size()) || to - from < 200) return;
  int marksHeard = 0;
  for (std::int64_t r = runsEnd(); r-- > firstRun_ && run(r).start >= from;)
    if (run(r).mark) ++marksHeard;
  if (marksHeard < kFewestFadeMarks) return;

  std::vector<Run> keyed = keyWithLevels(from, localLevels(from, to));
  if (keyed.size() < 2 * 16 + 2 * kPayloadLength || keyed.back().mark) return;
  keyed.back().length += endGapLength - std::min(endGapLength, kOpenGapSteps);
  const std::int64_t end = std::int64_t(keyed.size()) - 1;
  const int endLength = keyed.back().length;
  const std::vector<Run>* outer = rekeyed_;
  rekeyed_ = &keyed;
  std::vector<Candidate> found;
  for (std::int64_t m = 1; m + 32 <= end; m += 2) {
    Candidate c;
    if (findMarker(m, c)) found.push_back(c);
  }
  Decoded decoded;
  bool accepted = false;
  for (const Candidate& c : found) {
    const std::int64_t span = end - c.payloadRun;
    if (span > 2 * 5 * kPayloadLength + 40) continue;
    if ((span >= 2 * kPayloadLength - 1 && span % 2 == 1 &&
         decodeBeacon(c, end, endLength, decoded)) ||
        rekeyAndDecode(c, end, endLength, decoded)) {
      accepted = true;
      break;
    }
  }
  rekeyed_ = outer;
  if (!accepted) return;
  accept(decoded);
  hiddenBefore_ = runsEnd();
  std::erase_if(candidates_, [&](const Candidate& other) { return other.firstRun < runsEnd(); });
}

bool AudioBeaconDecoder::rekeyAndDecode(const Candidate& c, std::int64_t endGapRun,
                                        int endGapLength, Decoded& decoded) {
  // A beacon in a fade: the level of the last seconds stands above its faded marks, which then
  // break up or vanish. Its keying is decided again, each step against the level of the marks
  // around it as the first round heard them.
  const std::int64_t marksAfter = (endGapRun - c.payloadRun + 1) / 2;
  if (marksAfter < kPayloadLength - 4 || endGapLength < kEndGap * c.unit || noiseLevel_ <= 0)
    return false;
  const Run& first = run(c.firstRun);
  const Run& lastMark = run(endGapRun - 1);
  const std::int64_t lead = c.firstRun > runsBegin() ? run(c.firstRun - 1).length : 0;
  const std::int64_t from = std::max(
      first.start - std::min<std::int64_t>(lead, std::lround(3 * c.unit)), firstPowerStep_);
  const std::int64_t tail = std::min<std::int64_t>(endGapLength, std::lround(kEndGap * c.unit) + 4);
  const std::int64_t to = lastMark.start + lastMark.length + tail;
  if (to > firstPowerStep_ + std::int64_t(stepPowers_.size()) || to - from < 32) return false;

  // Each round's levels come from the marks of the round before: a fade's marks that the
  // first round lost come back in the second.
  std::vector<Run> heard;
  for (std::int64_t r = c.firstRun; r < endGapRun; ++r) heard.push_back(run(r));
  for (int round = 0; round < kRekeyRounds; ++round) {
    std::vector<Run> rekeyed = rekey(heard, from, to, c.unit);
    if (rekeyed.size() < 2 * 16 + 2 * kPayloadLength || rekeyed.back().mark) return false;
    heard = rekeyed;
    rekeyed.back().length += int(endGapLength - tail);
    std::int64_t m = 0;
    while (m < std::int64_t(rekeyed.size()) &&
           !(rekeyed[std::size_t(m)].mark && rekeyed[std::size_t(m)].start >= first.start - c.unit))
      ++m;
    const std::int64_t end = std::int64_t(rekeyed.size()) - 1;
    if (m + 32 > end) return false;
    const std::vector<Run>* outer = rekeyed_;
    rekeyed_ = &rekeyed;
    Candidate again;
    const bool found = findMarker(m, again) && end - again.payloadRun >= 2 * kPayloadLength - 1 &&
                       (end - again.payloadRun) % 2 == 1 &&
                       decodeBeacon(again, end, rekeyed.back().length, decoded);
    rekeyed_ = outer;
    if (found) return true;
  }
  return false;
}

void AudioBeaconDecoder::refine(const Candidate& c, std::int64_t endGapRun, int endGapLength,
                                Decoded& decoded) const {
  // The unit fitted along the keying as a line in time (a speed that drifts), from the marks of
  // the first round's path, each weighted by its nominal length.
  double sw = 0, st = 0, su = 0, stt = 0, stu = 0;
  const double t0 = double(run(c.firstRun).start);
  auto add = [&](std::int64_t r, bool dah) {
    const double w = dah ? 3 : 1, u = run(r).length / w, t = double(run(r).start) - t0;
    sw += w, st += w * t, su += w * u, stt += w * t * t, stu += w * t * u;
  };
  for (std::size_t i = 0, heard = 0; i < kMarker.size(); ++i)
    if (int(i) != c.dropped) add(c.firstRun + 2 * std::int64_t(heard++), kMarker[i].dah);
  for (std::size_t n = 0; n < decoded.payload.size(); ++n) {
    const std::string_view code = MorseCodeOf(decoded.payload[n]);
    for (std::size_t i = 0; i < code.size(); ++i)
      add(decoded.letterStarts[n] + 2 * std::int64_t(i), code[i] == '-');
  }
  const double denominator = sw * stt - st * st;
  if (denominator <= 0) return;
  const double slope = (sw * stu - st * su) / denominator;
  const double atStart = (su - slope * st) / sw;
  const double atEnd = atStart + slope * (double(run(endGapRun - 1).start) - t0);
  // A keyer drifts by some per cent over a beacon, not by a quarter: a wilder line is noise.
  auto near = [&](double unit) { return unit > 0.8 * c.unit && unit < 1.25 * c.unit; };
  if (!near(atStart) || !near(atEnd)) return;
  Decoded refined;
  if (decodePayload(c, endGapRun, endGapLength, atStart, slope, refined) &&
      (refined.fits > decoded.fits ||
       (refined.fits == decoded.fits && refined.minMargin > decoded.minMargin)))
    decoded = std::move(refined);
}

bool AudioBeaconDecoder::decodePayload(const Candidate& c, std::int64_t endGapRun, int endGapLength,
                                       double unitAt0, double unitSlope, Decoded& out) const {
  const std::int64_t p0 = c.payloadRun;
  const int marks = int((endGapRun - p0 + 1) / 2);
  const std::size_t count = std::size_t(marks);
  const double t0 = double(run(c.firstRun).start);
  // Per mark: its score as a dit and as a dah, and the gap after it as one within a letter and
  // as one between letters. The last gap is the silence after the beacon.
  std::vector<std::array<double, 2>> markScore(count);
  std::vector<double> intraScore(count), boundaryScore(count), markLog(count), gapRatio(count);
  for (int j = 0; j < marks; ++j) {
    const Run& mark = run(p0 + 2 * j);
    const double unit = std::max(unitAt0 + unitSlope * (double(mark.start) - t0), 1.0);
    const double markRatio = std::log(mark.length / unit);
    markLog[std::size_t(j)] = markRatio;
    markScore[std::size_t(j)] = {MarkScore(markRatio, false), MarkScore(markRatio, true)};
    const int gapLength = j == marks - 1 ? endGapLength : run(p0 + 2 * j + 1).length;
    const double ratio = gapLength / unit;
    gapRatio[std::size_t(j)] = ratio;
    intraScore[std::size_t(j)] = kIntraGap(std::log(ratio));
    boundaryScore[std::size_t(j)] = BoundaryScore(std::log(ratio));
  }
  if (gapRatio.back() < kEndGap) return false;

  // Score of `letter` starting at mark j as the n-th letter (n from 0): -inf when it does not fit.
  auto letterScore = [&](const PayloadLetter& letter, int j, int n) {
    const int length = int(letter.code.size());
    const int last = j + length - 1;
    if (last >= marks) return -kInf;
    if ((n == kPayloadLength - 1) != (last == marks - 1)) return -kInf;
    double score = 0;
    for (int i = 0; i < length; ++i) {
      const bool dah = letter.code[std::size_t(i)] == '-';
      score += markScore[std::size_t(j + i)][dah];
      if (i + 1 < length)
        score += intraScore[std::size_t(j + i)];
      else if (last < marks - 1)
        score += boundaryScore[std::size_t(j + i)];  // the beacon's end scores nothing
    }
    return score;
  };

  const std::size_t width = std::size_t(marks) + 1;
  std::vector<double> alpha((kPayloadLength + 1) * width, -kInf), beta = alpha;
  std::vector<std::int8_t> choice((kPayloadLength + 1) * width, -1);
  alpha[0] = 0;
  for (int n = 0; n < kPayloadLength; ++n)
    for (int j = 0; j < marks; ++j) {
      const double from = alpha[std::size_t(n) * width + std::size_t(j)];
      if (from == -kInf) continue;
      for (std::size_t l = 0; l < kPayloadLetters.size(); ++l) {
        const double s = letterScore(kPayloadLetters[l], j, n);
        if (s == -kInf) continue;
        const std::size_t to =
            std::size_t(n + 1) * width + std::size_t(j) + kPayloadLetters[l].code.size();
        if (from + s > alpha[to]) {
          alpha[to] = from + s;
          choice[to] = std::int8_t(l);
        }
      }
    }
  const double best = alpha[std::size_t(kPayloadLength) * width + std::size_t(marks)];
  if (best == -kInf) return false;
  beta[std::size_t(kPayloadLength) * width + std::size_t(marks)] = 0;
  for (int n = kPayloadLength - 1; n >= 0; --n)
    for (int j = 0; j < marks; ++j)
      for (const PayloadLetter& letter : kPayloadLetters) {
        const std::size_t next = std::size_t(j) + letter.code.size();
        if (next > std::size_t(marks)) continue;
        const double after = beta[std::size_t(n + 1) * width + next];
        if (after == -kInf) continue;
        const double s = letterScore(letter, j, n);
        double& here = beta[std::size_t(n) * width + std::size_t(j)];
        if (s != -kInf) here = std::max(here, s + after);
      }
  // The best path, back from its end.
  std::string payload(kPayloadLength, '?');
  std::vector<int> starts(kPayloadLength);
  for (int n = kPayloadLength, j = marks; n > 0; --n) {
    const PayloadLetter& letter =
        kPayloadLetters[std::size_t(choice[std::size_t(n) * width + std::size_t(j)])];
    payload[std::size_t(n - 1)] = letter.letter;
    j -= int(letter.code.size());
    starts[std::size_t(n - 1)] = j;
  }
  // The best path must look like Morse throughout: every mark near its length, no letter cut in
  // two or glued to the next. Its rivals need not; they only measure how sure the best is.
  bool fits = true;
  for (int n = 0; n < kPayloadLength; ++n) {
    const std::string_view code = MorseCodeOf(payload[std::size_t(n)]);
    for (std::size_t i = 0; i < code.size(); ++i) {
      const std::size_t j = std::size_t(starts[std::size_t(n)]) + i;
      if (std::abs(markLog[j] - (code[i] == '-' ? std::log(3.0) : 0.0)) > kWorstElement)
        fits = false;
      const bool lastOfLetter = i + 1 == code.size();
      if (!lastOfLetter && gapRatio[j] > kLongestIntra) fits = false;
      if (lastOfLetter && gapRatio[j] < kShortestBoundary) fits = false;
    }
  }
  // Each letter's margin: the best path against the best one with another letter in its place.
  double minMargin = kInf;
  for (int n = 0; n < kPayloadLength; ++n) {
    double rival = -kInf;
    for (int j = 0; j < marks; ++j) {
      const double from = alpha[std::size_t(n) * width + std::size_t(j)];
      if (from == -kInf) continue;
      for (const PayloadLetter& letter : kPayloadLetters) {
        if (letter.letter == payload[std::size_t(n)]) continue;
        const std::size_t next = std::size_t(j) + letter.code.size();
        if (next > std::size_t(marks)) continue;
        const double after = beta[std::size_t(n + 1) * width + next];
        if (after == -kInf) continue;
        const double s = letterScore(letter, j, n);
        if (s != -kInf) rival = std::max(rival, from + s + after);
      }
    }
    minMargin = std::min(minMargin, best - rival);
  }
  out.fits = fits;
  out.payload = std::move(payload);
  out.minMargin = std::min(minMargin, 50.0);
  const Run& last = run(endGapRun - 1);
  out.startStep = run(c.firstRun).start;
  out.endStep = last.start + last.length - 1;
  out.unit = c.unit;
  out.letterStarts.clear();
  for (int j : starts) out.letterStarts.push_back(p0 + 2 * j);
  return true;
}

void AudioBeaconDecoder::accept(const Decoded& d) {
  if (!observer_) return;
  AudioBeacon beacon;
  beacon.payload = d.payload;
  // Step s sums the samples from (s - 1) to (s + 1) steps: a mark shows from the step whose
  // window it ends.
  beacon.startSample = d.startStep * std::int64_t(stepSamples_);
  beacon.startSeconds = double(beacon.startSample) / rate_;
  beacon.endSeconds = double(d.endStep * std::int64_t(stepSamples_)) / rate_;
  beacon.marginNats = d.minMargin;
  beacon.confidence = 1 / (1 + std::exp(-d.minMargin));
  beacon.toneHz = toneHz_;
  beacon.wpm = 1.2 / (d.unit * double(stepSamples_) / rate_);
  observer_(beacon);
}

void AudioBeaconDecoder::noteHeardMark(const Run& mark) {
  // Only marks the keying is sure of: noise alone has bursts loud enough to pass for a level,
  // but not for a mark.
  if (noiseLevel_ <= 0 || mark.length < 4 ||
      double(mark.evidence) - 2 * kSwitchPrice < kSurestKeying || mark.start < firstPowerStep_ ||
      mark.start + mark.length > firstPowerStep_ + std::int64_t(stepPowers_.size()))
    return;
  double sum = 0;
  for (std::int64_t t = mark.start; t < mark.start + mark.length; ++t)
    sum += double(stepPowers_[std::size_t(t - firstPowerStep_)]);
  const double level = std::max(sum / mark.length - noiseLevel_, 0.0);
  heardLevel_ = heardLevel_ > 0 ? 0.8 * heardLevel_ + 0.2 * level : level;
  lastMarkEnd_ = mark.start + mark.length;
}

AudioLevels AudioBeaconDecoder::levels() const {
  AudioLevels levels;
  levels.toneHz = toneHz_;
  if (noiseLevel_ > 0 && heardLevel_ > 0) {
    levels.snrDb = 10 * std::log10(heardLevel_ / noiseLevel_ / 5);
    levels.secondsSinceSignal = double(steps_ - lastMarkEnd_) * kStepSeconds;
  }
  return levels;
}

}  // namespace brx1
