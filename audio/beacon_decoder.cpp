// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The audio beacon decoder's front end: samples to a tone, an envelope and a keying decided step
// by step, runs of marks and gaps, and the levels shown while listening.
#include "audio/beacon_decoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "audio/beacon_scores.h"

namespace brx1 {
using namespace audio_detail;

namespace {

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
