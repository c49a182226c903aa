// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The beacon straight from audio: keyed CW samples in, each beacon's 24 hexadecimal digits out as
// soon as its last letter has ended.
//
// A general Morse decoder has to guess every letter; this one knows what it listens for, " BRX1 "
// and 24 letters from 0-9 and A-F, and uses that at every stage:
//
//   1. Tone: the strongest peak of the spectrum between 300 and 1200 Hz, over the last two
//      seconds, found again every half second (Doppler moves it during a pass).
//   2. Envelope: the tone mixed down and summed over 10 ms every 5 ms (a complex Goertzel). Each
//      step's power becomes the log-likelihood ratio of key down against key up, from the noise
//      level next to the tone and the signal level of the last seconds (fading).
//   3. Keying: a two-state Viterbi over those ratios, with a price on every change, splits the
//      steps into marks and gaps, decided half a second behind the input.
//   4. Marker: each mark after a long enough gap is tried as the start of "BRX1": its 16 marks
//      give the unit; every mark and gap is scored against its own length (log-normal around 1,
//      3 and 7 units) and against what any Morse could have put there. A marker may have lost one
//      dit to a fade. A long silence with no beacon accepted before it has the last minute keyed
//      again against the level of the steps around each step, and searched once more.
//   5. Payload: a semi-Markov Viterbi over the marks and gaps after the marker, 24 letters from
//      0-9 and A-F, letter gaps, word gaps (grouped payloads) and long Farnsworth gaps. A forward
//      and a backward pass give every letter's margin over its best rival letter. One more round
//      with the unit re-fitted along the decoded keying (speed drift).
//   6. Acceptance: a beacon is given out only when its weakest letter's margin clears a
//      threshold, the keying was sure of its marks and gaps, and no dah may be two dits nor any
//      gap between letters hide a dit: a missed beacon costs little, a wrong one pollutes a
//      station's log and the telemetry database. An accepted beacon hides every candidate inside
//      it.
//
// Memory stays bounded whatever the length of the input: the decoder keeps the last
// second of samples, a few seconds of envelope and the marks and gaps of the last two minutes.
#pragma once

#include <complex>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brx1 {

// One beacon as decoded from audio.
struct AudioBeacon {
  std::string payload;           // 24 characters, 0-9 and A-F
  std::int64_t startSample = 0;  // where the marker's first mark starts
  double startSeconds = 0;
  double endSeconds = 0;  // where its last mark ends
  double confidence = 0;  // 0 to 1: of the weakest letter
  double marginNats = 0;  // the weakest letter's margin over its best rival
  double toneHz = 0;
  double wpm = 0;
};

struct AudioDecoderOptions {
  // The weakest letter's margin, in nats, that a beacon needs: tuned on the test corpus so that
  // no wrong payload passes (see the benchmark's table for exact against wrong). The keying's
  // own certainty of every mark and gap guards against broken and lost marks beside it.
  double acceptMargin = 3.0;
};

// What the decoder hears now, for a status line.
struct AudioLevels {
  double toneHz = 0;  // 0 until a tone was found
  // Key-down signal against noise in 500 Hz, of the last marks the keying was sure of: held
  // through the silence between beacons, where noise alone has no level to show.
  double snrDb = 0;
  double secondsSinceSignal = -1;  // since those marks ended; -1 before any
};

// The lowest and highest sample rates the decoder takes.
inline constexpr int kLowestSampleRate = 8000, kHighestSampleRate = 48000;

class AudioBeaconDecoder {
 public:
  // `sampleRate` from kLowestSampleRate to kHighestSampleRate.
  explicit AudioBeaconDecoder(double sampleRate, AudioDecoderOptions options = {});

  // Called with each beacon as soon as it is complete, in the order they were sent.
  void onBeacon(std::function<void(const AudioBeacon&)> observer) {
    observer_ = std::move(observer);
  }

  // Mono samples, -1 to 1.
  void feed(const float* samples, std::size_t count);
  // The input ended: whatever waits is decided.
  void finish();

  AudioLevels levels() const;
  double sampleRate() const { return rate_; }

 private:
  struct Run {
    bool mark;
    std::int64_t start;  // in steps
    int length;          // in steps
    // The keying's log-likelihood ratio summed over the run, key down against key up: how
    // sure the keying is of it (a gap's is negative).
    float evidence;
  };
  struct Candidate {
    std::int64_t firstRun;    // the marker's first mark
    std::int64_t payloadRun;  // the first mark after the marker
    double unit;              // in steps
    double markerScore;
    int dropped = -1;  // the marker's dit that a fade took, if any
  };
  // The payload that the marks and gaps after a marker spell, if any.
  struct Decoded {
    std::string payload;
    double minMargin = 0;
    bool fits = false;           // every element of the path looks like Morse
    std::int64_t startStep = 0;  // the marker's first mark
    std::int64_t endStep = 0;    // the last step of its last mark
    double unit = 0;
    std::vector<std::int64_t> letterStarts;  // runs
  };

  void processBlock();
  void findTone();
  void mixBlock();
  void addStep(double power);
  void weighStep(double power);
  void updateLevels();
  void decideStep(double llr);
  void emitDecision(bool mark, std::int64_t step, float llr);
  void closeRun();
  void noteHeardMark(const Run& mark);
  void onRunClosed();
  void tryMarkerAt(std::int64_t run);
  // The marker whose first mark is run `firstMark`, whole or without one dit.
  bool findMarker(std::int64_t firstMark, Candidate& c) const;
  // The marker without its `dropped`-th mark (-1: whole).
  bool scoreMarker(std::int64_t firstMark, int dropped, double& unit, double& score) const;
  void tryCandidates(std::int64_t endGapRun, int endGapLength);
  bool decodeBeacon(const Candidate& c, std::int64_t endGapRun, int endGapLength, Decoded& decoded);
  // Whether a dah's power dips in its middle for as long as a gap between two dits.
  bool dahMayBeSplit(const Run& dah, double unit) const;
  // Whether a gap between letters holds a stretch that may be a dit a fade took.
  bool gapMayHideDit(const Run& before, const Run& gap, const Run& after, double unit) const;
  // How sure of key down, in nats against key-down level a2, the least and the most sure stretches
  // a little shorter than a unit are among those in steps [from, to) at least half a unit from
  // either end; none when the span holds no such stretch.
  std::optional<std::pair<double, double>> stretchSureness(std::int64_t from, std::int64_t to,
                                                           double a2, double unit) const;
  // Whether the beacon's runs, with run `turned` taken into the runs beside it, spell another
  // payload that fits.
  bool overturnedSpellsOther(const Candidate& c, std::int64_t turned, std::int64_t endGapRun,
                             int endGapLength, const std::string& payload);
  // The keying of steps [from, to) decided again, each step against the level of the marks of
  // `heard` around it.
  std::vector<Run> rekey(const std::vector<Run>& heard, std::int64_t from, std::int64_t to,
                         double unit) const;
  // The two-state keying of the steps from `from` on, each weighed against its own key-down
  // level; it ends key up.
  std::vector<Run> keyWithLevels(std::int64_t from, const std::vector<double>& levels) const;
  // Per step of [from, to): the key-down level of the steps around it alone, for a fade.
  std::vector<double> localLevels(std::int64_t from, std::int64_t to) const;
  // The last seconds keyed again with local levels and searched for a beacon whose marker the
  // fade hid from the first keying; `endGapLength` steps of silence end them.
  void searchFade(int endGapLength);
  bool rekeyAndDecode(const Candidate& c, std::int64_t endGapRun, int endGapLength,
                      Decoded& decoded);
  bool decodePayload(const Candidate& c, std::int64_t endGapRun, int endGapLength, double unitAt0,
                     double unitSlope, Decoded& out) const;
  void refine(const Candidate& c, std::int64_t endGapRun, int endGapLength, Decoded& decoded) const;
  void accept(const Decoded& d);
  const Run& run(std::int64_t index) const {
    if (rekeyed_) return (*rekeyed_)[static_cast<std::size_t>(index)];
    return runs_[static_cast<std::size_t>(index - firstRun_)];
  }
  std::int64_t runsBegin() const { return rekeyed_ ? 0 : firstRun_; }
  std::int64_t runsEnd() const { return firstRun_ + static_cast<std::int64_t>(runs_.size()); }
  void dropOldRuns();

  double rate_;
  AudioDecoderOptions options_;
  std::function<void(const AudioBeacon&)> observer_;

  // Tone search: spectra of FFT frames summed per block, the last few blocks kept.
  std::size_t fftSize_;
  std::size_t blockSamples_;
  std::vector<float> block_;
  std::vector<float> mixedNext_;  // the block before, mixed down after this one's tone search
  std::vector<float> window_;
  std::size_t lowBin_, highBin_;
  std::deque<std::vector<double>> blockSpectra_;
  double toneHz_ = 0;
  double noisePerBin_ = 0;  // mean FFT power per bin next to the tone, per frame

  // Envelope.
  std::size_t stepSamples_;
  double phase_ = 0;
  std::complex<double> half_{0, 0};  // the current 5 ms sum
  std::complex<double> previousHalf_{0, 0};
  std::size_t inHalf_ = 0;
  std::int64_t steps_ = 0;            // steps made so far
  std::vector<double> recentPowers_;  // the last seconds, as a ring
  std::size_t recentAt_ = 0;
  std::deque<double> waitingPowers_;  // steps not yet weighed
  double noiseLevel_ = 0;             // per step, key up
  double signalLevel_ = 0;            // A², per step, key down (0: none seen yet)
  double heardLevel_ = 0;             // A² of the last sure marks, for the status line
  std::int64_t lastMarkEnd_ = 0;

  // Keying decisions.
  double onScore_ = 0, offScore_ = 0;
  std::deque<std::uint8_t> backPointers_;  // per step: bit 0 on came from off, bit 1 off from on
  std::deque<float> stepLlrs_;             // per step waiting for its decision
  std::int64_t decidedSteps_ = 0;
  bool runOpen_ = false;
  Run current_{};
  std::deque<Run> runs_;
  std::int64_t firstRun_ = 0;
  std::int64_t markersTriedUpTo_ = 0;  // runs before this were tried as marker starts
  std::int64_t hiddenBefore_ = 0;      // runs before this belong to an accepted beacon
  std::vector<Candidate> candidates_;
  // The envelope's steps of the last two minutes, for a beacon's keying decided again.
  std::deque<float> stepPowers_;
  std::int64_t firstPowerStep_ = 0;
  // While a candidate's keying is decided again: its runs, numbered from 0, in place of runs_.
  const std::vector<Run>* rekeyed_ = nullptr;
};

}  // namespace brx1
