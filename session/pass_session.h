// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The pass session: everything the program holds about the pass being decoded, apart from how it
// is shown. It owns the input's bytes, exactly as they were typed, pasted, opened or appended (the
// scanner reads these bytes, so the window finds what brx1-decode finds in the same bytes), the
// frame table they give, the scan mode, the pass date with the frames' full times, and the live
// source that appends to the input (a followed log or standard input).
//
// Two kinds of change, two ways of parsing:
//   - a user's edit, a load or a new scan mode parses the whole text again and emits reset();
//   - text the program appends (a followed log, standard input, the audio decoder) is scanned
//     from the start of the last line that had not ended, and emits framesAppended(first). Its
//     frames are those a whole parse of the new text would give, flags included.
//
// Plain Qt Core: the window, the tests and the benchmarks drive it alike.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "decode/beacon_scanner.h"
#include "decode/frame_times.h"
#include "decode/marker_tally.h"
#include "decode/telemetry_tables.h"

namespace brx1 {

class LogFollower;
class StreamReader;
struct FileIdentity;

// Where an incremental scan goes on: text[0, lineStart) holds whole lines only, which gave frames
// 1 to framesBeforeLine; lineScanner is the scanner's state there.
struct LineScanState {
  qsizetype lineStart = 0;
  int framesBeforeLine = 0;
  BeaconScanner lineScanner;
};

// A whole parse of a text into a frame table of its own, as a loader makes it off the GUI thread
// for the session to adopt in one step. Only the frame part of `tables` is filled.
struct ParsedText {
  ScanMode mode = ScanMode::Line;
  TelemetryTables tables;
  LineScanState scan;
  // The marker tally of the text, when the maker of the parse made it too; without it the
  // session tallies the adopted text on a thread of its own.
  std::optional<MarkerTally> tally;
};

// Parses `text` whole in `mode` into `tables` (whose frames it replaces) and `scan`, exactly as a
// session parses its text. `goOn(bytesDone)` is asked between pieces of some MiB; when it says no
// the parse stops there and returns false, leaving an incomplete table.
bool ParseWhole(const QByteArray& text, ScanMode mode, TelemetryTables& tables, LineScanState& scan,
                const std::function<bool(qint64)>& goOn = {});

// The marker tally of `text` in `mode`, as PassSession::markerTally() makes it, in pieces of some
// MiB between which `goOn(bytesDone)` is asked; nothing when it says no.
std::optional<MarkerTally> TallyWhole(const QByteArray& text, ScanMode mode,
                                      const std::function<bool(qint64)>& goOn = {});

class PassSession : public QObject {
  Q_OBJECT
 public:
  // What appends to the input while the session runs.
  enum class Live { None, Log, Stream };

  // `tables` is the one channel and frame table of the run; the session parses into it.
  explicit PassSession(TelemetryTables& tables, QObject* parent = nullptr);
  ~PassSession() override;

  const TelemetryTables& tables() const { return tables_; }
  // Fills the channel table, as start-up does once.
  void initChannels() { InitChannels(tables_); }
  int frameCount() const { return tables_.FrameCount; }
  // Frames 1 to this come from lines that have ended; a frame after them is on a last line that
  // text arriving live may still change.
  int framesOnEndedLines() const { return scan_.framesBeforeLine; }
  // The input as UTF-8 bytes (any bytes: those that are no UTF-8 are kept as they came).
  const QByteArray& text() const { return text_; }
  // Whole parses so far; a view that caches per parse compares it.
  int parses() const { return parses_; }

  // The whole input, replaced by the program (a log opened): parsed whole.
  void setText(QByteArray bytes);
  // The same as setText(bytes) for a text already parsed whole (by ParseWhole, off the GUI
  // thread): the session takes the bytes and the parse's frames in one step. A parse made in
  // another scan mode than the session's is not used; the bytes are parsed again.
  void adoptLoaded(QByteArray bytes, ParsedText&& parsed);
  // The bytes given to setText or adoptLoaded may be a view of bytes another keeps (made by
  // QByteArray::fromRawData): a log opened is then in memory once, in the input box's document.
  // Their keeper calls this before they change or go, and the session copies them into its own.
  void keepOwnText();
  // A user's edit: `removed` bytes from `at` on give way to `inserted`. Parsed whole. An edit of
  // the whole text (a paste into the empty box, or over all of it) takes `inserted` as it is,
  // shared rather than copied.
  void edit(qsizetype at, qsizetype removed, const QByteArray& inserted);
  // Text the program appends: scanned on from the last line that had not ended.
  void appendLiveText(QByteArrayView bytes);
  // The next appended text starts a line of its own (a followed log that starts anew), so that
  // no part of an old line joins a new one.
  void startNewLine() { newLineFirst_ = true; }

  ScanMode scanMode() const { return mode_; }
  // A new mode parses the whole text again, once there was a text to parse.
  void setScanMode(ScanMode mode);

  // The date the frames' HH:MM stamps fall on (the first; a pass may run past midnight): the one
  // the user set, else today's as the input's first frame arrived (so that a pass followed across
  // midnight keeps its date), else today's.
  UtcDate passDate() const;
  bool passDateChosen() const { return chosenPassDate_.has_value(); }
  void setPassDate(UtcDate date);
  // Today's date in UTC; tests fix it.
  void setToday(std::function<UtcDate()> today) { today_ = std::move(today); }
  // The full UTC time of every frame on the pass date, worked out when first asked for after a
  // change: a window that neither shares nor shows a time pays nothing for them.
  const std::vector<std::optional<UtcTime>>& fullTimes();
  // The markers of the input and the marker lines the scan did not take, with their line numbers,
  // bytes and reasons (the input box marks them); worked out when first asked for after a change.
  // A log adopted without a tally of its own is tallied on a thread of its own: this waits for
  // that, if it is still at work.
  const MarkerTally& markerTally();
  // Whether markerTally() answers without waiting; markerTallyDone() follows when it turns so.
  bool markerTallyReady() const;
  // The marker lines among lines [first, last) (counted from 1): those that gave frames and
  // those rejected, read from the tally's nearest place, so that a view of a few lines costs a
  // few lines. None while the tally is not ready.
  std::vector<MarkerLine> markerLines(int first, int last);

  // The live source. Following a log goes on after the bytes `read` from the start of the file
  // `identity`; a log that is not there yet has nothing read and an empty identity.
  void followLog(const QString& path, const FileIdentity& identity, QByteArrayView read);
  void followStream(int fd);
  void stopLive();
  Live live() const { return live_; }
  // The follower of the followed log (present while following); the window shows its news.
  LogFollower* logFollower() const { return follower_; }

 signals:
  // The whole input was parsed again; every frame may have changed.
  void reset();
  // Frames from `first` on are new (or, on a line that had not ended, written again); frames
  // before it are as they were. `first` may be FrameCount + 1 when the append gave no frame.
  void framesAppended(int first);
  // Bytes the program appended to the input, after the text held before.
  void textAppended(const QByteArray& bytes);
  void passDateChanged();
  // The tally made on a thread of its own for a log just opened is at hand.
  void markerTallyDone();
  // The live source ended: standard input reached its end, or failed (`error`).
  void liveEnded(const std::optional<brx1::Error>& error);

 private:
  void parseWhole();
  // A whole parse is done: the session's own memory of it, and the news.
  void wholeParseDone();
  // The pass scan's repeat flags of frames [first, FrameCount]: frames before `committed` are
  // remembered for later appends, those after only compared.
  void flagRepeats(int first, int committed);
  void rememberFrame(int n);
  int repeatedFrame(int n) const;
  void updateDefaultPassDate();

  TelemetryTables& tables_;
  QByteArray text_;
  ScanMode mode_ = ScanMode::Line;
  int parses_ = 0;

  // Where the incremental scan goes on.
  LineScanState scan_;
  bool newLineFirst_ = false;
  // Pass scan: the frames before scan_.lineStart by RepeatFinder's hash, for the repeat flag of
  // appended frames; filled on the first append after a whole parse.
  std::unordered_multimap<std::uint64_t, int> seenFrames_;
  int seenUpTo_ = 0;  // frames 1 to seenUpTo_ are in seenFrames_

  std::optional<UtcDate> chosenPassDate_;
  std::optional<UtcDate> defaultPassDate_;
  std::function<UtcDate()> today_;
  std::vector<std::optional<UtcTime>> fullTimes_;
  bool fullTimesCurrent_ = false;
  // The tally is brought up to date when asked for, from the last line start before the first
  // byte changed since it was made: a key or a line at the end tallies a line.
  void textChangedFrom(qsizetype at);
  MarkerTally markerTally_;
  bool markerTallyCurrent_ = false;
  qsizetype tallyUnchangedBefore_ = 0;  // bytes at the text's start unchanged since the tally
  // A log adopted without a tally is tallied on a thread of its own, so that neither the open
  // nor the GUI thread waits for it (64 MiB: about 70 ms, twice the parse). The bytes it reads
  // stay as they are: it holds the text's bytes (shared), and keepOwnText, which the keeper of
  // viewed bytes calls before they change, and every change of the text wait for it first.
  struct BackgroundTally;
  std::unique_ptr<BackgroundTally> backgroundTally_;
  void startBackgroundTally();
  // Waits for the thread (told to stop first when `stop`) and takes its tally, if it made one.
  void joinBackgroundTally(bool stop);

  Live live_ = Live::None;
  LogFollower* follower_ = nullptr;
  StreamReader* stream_ = nullptr;
};

}  // namespace brx1
