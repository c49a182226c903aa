// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The audio beacon decoder's matching: the marker searched in the runs, the payload decoded
// and refined, the checks that the keying spells the beacon, and a beacon recovered from a fade.
#include "audio/beacon_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "audio/beacon_scores.h"
#include "audio/morse_code.h"

namespace brx1 {
using namespace audio_detail;

namespace {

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
  const auto sureness = stretchSureness(dah.start, end, a2, unit);
  return sureness && sureness->first < kSurestKeying;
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
  const auto sureness = stretchSureness(gap.start, gap.start + gap.length, a2, unit);
  return sureness && sureness->second > -kSurestKeying;
}

std::optional<std::pair<double, double>> AudioBeaconDecoder::stretchSureness(std::int64_t from,
                                                                             std::int64_t to,
                                                                             double a2,
                                                                             double unit) const {
  // The callers checked that [from, to) lies within the kept step powers.
  auto llr = [&](std::int64_t t) {
    const double power = stepPowers_[std::size_t(t - firstPowerStep_)];
    const double l = -a2 / noiseLevel_ + LogBesselI0(2 * std::sqrt(a2 * power) / noiseLevel_);
    return std::clamp(0.5 * l, -15.0, 15.0);
  };
  const std::int64_t width = std::max<std::int64_t>(2, std::lround(unit) - 2);
  const std::int64_t first = from + std::lround(0.5 * unit);
  const std::int64_t last = to - std::lround(0.5 * unit) - width;
  if (last < first) return std::nullopt;
  // One sum slid along the span: each step in, one step out.
  double sum = 0;
  for (std::int64_t t = first; t < first + width; ++t) sum += llr(t);
  double weakest = sum, surest = sum;
  for (std::int64_t at = first + 1; at <= last; ++at) {
    sum += llr(at + width - 1) - llr(at - 1);
    weakest = std::min(weakest, sum);
    surest = std::max(surest, sum);
  }
  return std::pair(weakest, surest);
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

}  // namespace brx1
