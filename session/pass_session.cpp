// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "session/pass_session.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <thread>

#include "input/log_follower.h"
#include "input/stream_reader.h"

namespace brx1 {
namespace {

bool IsLineEnd(char c) {
  return c == '\n' || c == '\r';
}

// Where the line after the last line end of text[from, size) starts; `from` when none ended.
qsizetype AfterLastLineEnd(const QByteArray& text, qsizetype from) {
  for (qsizetype i = text.size(); i > from; --i)
    if (IsLineEnd(text[i - 1])) return i;
  return from;
}

// Stores the frames the scanner finds in text[from, to) from slot FrameCount + 1 on, handing them
// to the table's batch repeat finder when `batchRepeats`.
void ScanInto(const QByteArray& text, TelemetryTables& tables, BeaconScanner& scanner,
              qsizetype from, qsizetype to, bool atEnd, bool batchRepeats) {
  const std::string_view bytes(text.constData() + from, static_cast<std::size_t>(to - from));
  scanner.scan(bytes, atEnd, [&tables, batchRepeats](const ScannedFrame& frame) {
    if (tables.FrameCount == std::numeric_limits<int>::max()) return;
    ++tables.FrameCount;
    tables.FrameTable.store(tables.FrameCount, frame);
    // Hashed while the frame's texts are at hand (see BatchRepeatFinder).
    if (batchRepeats) tables.Repeats.add(frame.payload, frame.timeStamp);
  });
}

// A whole parse looks whether to go on after pieces of about this many bytes, each ending after a
// line end: the scanner gives the same frames however its input is cut between lines.
constexpr qsizetype kParsePiece = qsizetype{4} << 20;

}  // namespace

bool ParseWhole(const QByteArray& text, ScanMode mode, TelemetryTables& tables, LineScanState& scan,
                const std::function<bool(qint64)>& goOn) {
  tables.FrameCount = 0;
  tables.Repeats.clear();
  const bool pass = mode == ScanMode::Pass;
  // The text is scanned as two pieces: the whole lines, after which the scanner's state is kept
  // for the appends to come, and the last line, which an append may still lengthen.
  scan.lineScanner = BeaconScanner(mode);
  scan.lineStart = AfterLastLineEnd(text, 0);
  for (qsizetype from = 0; from < scan.lineStart;) {
    qsizetype to = scan.lineStart;
    if (goOn && scan.lineStart - from > kParsePiece) {
      const char* end = static_cast<const char*>(
          std::memchr(text.constData() + from + kParsePiece, '\n',
                      static_cast<std::size_t>(scan.lineStart - from - kParsePiece)));
      if (end != nullptr) to = end - text.constData() + 1;
    }
    ScanInto(text, tables, scan.lineScanner, from, to, /*atEnd=*/false, pass);
    from = to;
    if (goOn && !goOn(from)) return false;
  }
  scan.framesBeforeLine = tables.FrameCount;
  BeaconScanner lastLine = scan.lineScanner;
  ScanInto(text, tables, lastLine, scan.lineStart, text.size(), /*atEnd=*/true, pass);
  if (pass) {
    // All frames are at hand: the batch finder, which DecodeInputText uses too.
    tables.Repeats.find(
        [&tables](int a, int b) {
          const FrameView first = tables.FrameTable[a], second = tables.FrameTable[b];
          return first.Payload() == second.Payload() && first.TimeStamp() == second.TimeStamp();
        },
        [&tables](int n) { tables.FrameTable.addFlags(n, kRepeat); });
  }
  return !goOn || goOn(text.size());
}

std::optional<MarkerTally> TallyWhole(const QByteArray& text, ScanMode mode,
                                      const std::function<bool(qint64)>& goOn) {
  // Each piece ends after an LF, where the next one goes on from its last line.
  const std::string_view all(text.constData(), static_cast<std::size_t>(text.size()));
  MarkerTally tally;
  const auto piece = static_cast<std::size_t>(kParsePiece);
  std::size_t end = 0;
  do {
    end = all.size();
    if (goOn && all.size() - tally.lastLine.offset > piece) {
      const std::size_t lineFeed = all.find('\n', tally.lastLine.offset + piece);
      if (lineFeed != std::string_view::npos) end = lineFeed + 1;
    }
    TallyMarkersFrom(all.substr(0, end), mode, tally.lastLine, tally);
    if (goOn && !goOn(static_cast<qint64>(end))) return std::nullopt;
  } while (end < all.size());
  return tally;
}

PassSession::PassSession(TelemetryTables& tables, QObject* parent)
    : QObject(parent), tables_(tables), today_([] { return TodayUtc(); }) {}

struct PassSession::BackgroundTally {
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  std::optional<MarkerTally> tally;
  qsizetype size = 0;  // the bytes tallied: the text's start, unchanged since
  std::thread thread;
};

PassSession::~PassSession() {
  joinBackgroundTally(/*stop=*/true);
}

void PassSession::startBackgroundTally() {
  backgroundTally_ = std::make_unique<BackgroundTally>();
  BackgroundTally* job = backgroundTally_.get();
  job->size = text_.size();
  job->thread = std::thread([this, job, text = text_, mode = mode_] {
    job->tally = TallyWhole(text, mode, [job](qint64) { return !job->stop.load(); });
    job->done.store(true);
    // Told on the session's thread; a session gone by then took its tally's thread down first.
    QMetaObject::invokeMethod(
        this,
        [this, job] {
          if (backgroundTally_.get() != job) return;  // taken already
          joinBackgroundTally(/*stop=*/false);
          emit markerTallyDone();
        },
        Qt::QueuedConnection);
  });
}

void PassSession::joinBackgroundTally(bool stop) {
  if (!backgroundTally_) return;
  if (stop) backgroundTally_->stop.store(true);
  backgroundTally_->thread.join();
  const std::unique_ptr<BackgroundTally> job = std::move(backgroundTally_);
  if (!job->tally) return;
  markerTally_ = std::move(*job->tally);
  markerTallyCurrent_ = true;
  tallyUnchangedBefore_ = job->size;
}

bool PassSession::markerTallyReady() const {
  return !backgroundTally_ || backgroundTally_->done.load();
}

void PassSession::setText(QByteArray bytes) {
  text_ = std::move(bytes);
  newLineFirst_ = false;
  textChangedFrom(0);
  parseWhole();
}

void PassSession::keepOwnText() {
  joinBackgroundTally(/*stop=*/false);  // it may read the viewed bytes
  // A view has no data of its own to point to; bytes that own theirs stay as they are.
  if (!text_.isEmpty() && !text_.data_ptr().isMutable())
    text_ = QByteArray(text_.constData(), text_.size());
}

void PassSession::edit(qsizetype at, qsizetype removed, const QByteArray& inserted) {
  at = std::clamp<qsizetype>(at, 0, text_.size());
  removed = std::clamp<qsizetype>(removed, 0, text_.size() - at);
  if (at == 0 && removed == text_.size())
    text_ = inserted;  // the box's copy, shared: a paste of 12 MB is not copied once more
  else
    text_.replace(at, removed, inserted);
  textChangedFrom(at);
  parseWhole();
}

void PassSession::setScanMode(ScanMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  textChangedFrom(0);  // the scans tally their markers differently
  // Before the first text there is nothing to parse again, and nothing to tell.
  if (parses_ == 0 && text_.isEmpty())
    scan_.lineScanner = BeaconScanner(mode_);
  else
    parseWhole();
}

void PassSession::parseWhole() {
  ParseWhole(text_, mode_, tables_, scan_);
  wholeParseDone();
}

void PassSession::textChangedFrom(qsizetype at) {
  joinBackgroundTally(/*stop=*/false);  // its tally holds for the bytes before `at`
  markerTallyCurrent_ = false;
  tallyUnchangedBefore_ = std::min(tallyUnchangedBefore_, at);
}

void PassSession::adoptLoaded(QByteArray bytes, ParsedText&& parsed) {
  if (parsed.mode != mode_) {
    setText(std::move(bytes));
    return;
  }
  text_ = std::move(bytes);
  newLineFirst_ = false;
  // The frames only: the channel table is the run's.
  tables_.FrameTable = std::move(parsed.tables.FrameTable);
  tables_.FrameCount = parsed.tables.FrameCount;
  tables_.Repeats = std::move(parsed.tables.Repeats);
  scan_ = std::move(parsed.scan);
  textChangedFrom(0);
  if (parsed.tally) {
    markerTally_ = std::move(*parsed.tally);
    markerTallyCurrent_ = true;
    tallyUnchangedBefore_ = text_.size();
  } else {
    startBackgroundTally();
  }
  wholeParseDone();
}

void PassSession::wholeParseDone() {
  seenFrames_.clear();
  seenUpTo_ = 0;
  ++parses_;
  fullTimesCurrent_ = false;
  updateDefaultPassDate();
  emit reset();
}

void PassSession::appendLiveText(QByteArrayView bytes) {
  if (bytes.isEmpty()) return;
  QByteArray appended;
  if (std::exchange(newLineFirst_, false) && !text_.isEmpty() && !IsLineEnd(text_.back()))
    appended.append('\n');
  appended.append(bytes);
  textChangedFrom(text_.size());
  text_.append(appended);

  // The frames of the line that had not ended are scanned again with the rest of that line.
  tables_.FrameCount = scan_.framesBeforeLine;
  const int first = scan_.framesBeforeLine + 1;
  const qsizetype nextLineStart = AfterLastLineEnd(text_, scan_.lineStart);
  if (nextLineStart > scan_.lineStart) {
    ScanInto(text_, tables_, scan_.lineScanner, scan_.lineStart, nextLineStart, /*atEnd=*/false,
             false);
    scan_.lineStart = nextLineStart;
    scan_.framesBeforeLine = tables_.FrameCount;
  }
  BeaconScanner lastLine = scan_.lineScanner;
  ScanInto(text_, tables_, lastLine, scan_.lineStart, text_.size(), /*atEnd=*/true, false);
  if (mode_ == ScanMode::Pass) flagRepeats(first, scan_.framesBeforeLine);
  fullTimesCurrent_ = false;
  updateDefaultPassDate();
  emit textAppended(appended);
  emit framesAppended(first);
}

void PassSession::rememberFrame(int n) {
  const FrameView frame = tables_.FrameTable[n];
  seenFrames_.emplace(RepeatFinder::HashOf(frame.Payload(), frame.TimeStamp()), n);
}

// An earlier frame in seenFrames_ with frame n's payload and time stamp, or 0.
int PassSession::repeatedFrame(int n) const {
  const FrameView frame = tables_.FrameTable[n];
  const auto [from, to] =
      seenFrames_.equal_range(RepeatFinder::HashOf(frame.Payload(), frame.TimeStamp()));
  for (auto it = from; it != to; ++it) {
    const FrameView earlier = tables_.FrameTable[it->second];
    if (it->second < n && earlier.Payload() == frame.Payload() &&
        earlier.TimeStamp() == frame.TimeStamp())
      return it->second;
  }
  return 0;
}

void PassSession::flagRepeats(int first, int committed) {
  // The frames before the appended ones, once, after a whole parse; the repeats among them need
  // not be kept, since an original with the same key is.
  for (; seenUpTo_ < first - 1; ++seenUpTo_)
    if ((tables_.FrameTable[seenUpTo_ + 1].Flags() & kRepeat) == 0) rememberFrame(seenUpTo_ + 1);
  // Frames of the line that has not ended are compared but not kept: the next append writes them
  // again. They are added here for the comparison among themselves and taken out afterwards.
  std::vector<std::pair<std::uint64_t, int>> provisional;
  for (int n = first; n <= tables_.FrameCount; ++n) {
    if (repeatedFrame(n) != 0) {
      tables_.FrameTable.addFlags(n, kRepeat);
      continue;
    }
    const FrameView frame = tables_.FrameTable[n];
    const std::uint64_t hash = RepeatFinder::HashOf(frame.Payload(), frame.TimeStamp());
    seenFrames_.emplace(hash, n);
    if (n > committed) provisional.emplace_back(hash, n);
  }
  // By key and frame: the map's iterators do not outlive its growing.
  for (const auto& [hash, n] : provisional) {
    const auto [from, to] = seenFrames_.equal_range(hash);
    for (auto it = from; it != to; ++it)
      if (it->second == n) {
        seenFrames_.erase(it);
        break;
      }
  }
  seenUpTo_ = committed;
}

void PassSession::updateDefaultPassDate() {
  if (tables_.FrameCount == 0)
    defaultPassDate_.reset();
  else if (!defaultPassDate_)
    defaultPassDate_ = today_();
}

UtcDate PassSession::passDate() const {
  if (chosenPassDate_) return *chosenPassDate_;
  if (defaultPassDate_) return *defaultPassDate_;
  return today_();
}

void PassSession::setPassDate(UtcDate date) {
  chosenPassDate_ = date;
  fullTimesCurrent_ = false;
  emit passDateChanged();
}

const std::vector<std::optional<UtcTime>>& PassSession::fullTimes() {
  // Without a chosen or first-frame date the day may change under the cache: ask every time.
  if (fullTimesCurrent_ && (chosenPassDate_ || defaultPassDate_)) return fullTimes_;
  std::vector<FrameTimeSource> sources;
  sources.reserve(static_cast<std::size_t>(std::max(tables_.FrameCount, 0)));
  for (int n = 1; n <= tables_.FrameCount; ++n) {
    const FrameView frame = tables_.FrameTable[n];
    std::optional<UtcTime> decoderTime;
    if (frame.Flags() & kDecoderTime)
      decoderTime = UtcTime(std::chrono::seconds(frame.DecoderTime()));
    sources.push_back({frame.TimeStamp(), decoderTime});
  }
  fullTimes_ = FrameTimes(sources, passDate());
  fullTimesCurrent_ = true;
  return fullTimes_;
}

const MarkerTally& PassSession::markerTally() {
  joinBackgroundTally(/*stop=*/false);
  if (!markerTallyCurrent_) {
    const std::string_view text(text_.constData(), static_cast<std::size_t>(text_.size()));
    const TallyResume from =
        ResumeBefore(markerTally_, text, static_cast<std::size_t>(tallyUnchangedBefore_));
    TallyMarkersFrom(text, mode_, from, markerTally_);
    markerTallyCurrent_ = true;
    tallyUnchangedBefore_ = text_.size();
  }
  return markerTally_;
}

std::vector<MarkerLine> PassSession::markerLines(int first, int last) {
  if (!markerTallyReady()) return {};
  const MarkerTally& tally = markerTally();
  TallyResume from;
  if (tally.lastLine.line <= first) {
    from = tally.lastLine;
  } else {
    const auto after =
        std::partition_point(tally.resumes.begin(), tally.resumes.end(),
                             [first](const TallyResume& resume) { return resume.line <= first; });
    if (after != tally.resumes.begin()) from = *(after - 1);
  }
  return MarkerLinesFrom(
      std::string_view(text_.constData(), static_cast<std::size_t>(text_.size())), mode_, from,
      first, std::max(last - first, 0));
}

void PassSession::followLog(const QString& path, const FileIdentity& identity,
                            QByteArrayView read) {
  stopLive();
  live_ = Live::Log;
  follower_ = new LogFollower(this);
  connect(follower_, &LogFollower::bytesArrived, this, &PassSession::appendLiveText);
  connect(follower_, &LogFollower::startedAnew, this, &PassSession::startNewLine);
  follower_->start(path, identity, read);
}

void PassSession::followStream(int fd) {
  stopLive();
  live_ = Live::Stream;
  stream_ = new StreamReader(fd, this);
  connect(stream_, &StreamReader::bytesArrived, this, &PassSession::appendLiveText);
  connect(stream_, &StreamReader::finished, this, [this](const std::optional<Error>& error) {
    stopLive();
    emit liveEnded(error);
  });
}

void PassSession::stopLive() {
  // Stopping may come from inside a source's own signal: it goes once that has returned.
  if (follower_ != nullptr) {
    follower_->stop();
    follower_->deleteLater();
    follower_ = nullptr;
  }
  if (stream_ != nullptr) {
    stream_->stop();
    stream_->deleteLater();
    stream_ = nullptr;
  }
  live_ = Live::None;
}

}  // namespace brx1
