// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "session/pass_session.h"

#include <algorithm>
#include <limits>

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

}  // namespace

PassSession::PassSession(TelemetryTables& tables, QObject* parent)
    : QObject(parent), tables_(tables), today_([] { return TodayUtc(); }) {}

PassSession::~PassSession() = default;

void PassSession::setText(QByteArray bytes) {
  text_ = std::move(bytes);
  newLineFirst_ = false;
  parseWhole();
}

void PassSession::edit(qsizetype at, qsizetype removed, QByteArrayView inserted) {
  at = std::clamp<qsizetype>(at, 0, text_.size());
  removed = std::clamp<qsizetype>(removed, 0, text_.size() - at);
  text_.replace(at, removed, inserted);
  parseWhole();
}

void PassSession::setScanMode(ScanMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  // Before the first text there is nothing to parse again, and nothing to tell.
  if (parses_ == 0 && text_.isEmpty())
    lineScanner_ = BeaconScanner(mode_);
  else
    parseWhole();
}

void PassSession::scanInto(BeaconScanner& scanner, qsizetype from, qsizetype to, bool atEnd,
                           bool batchRepeats) {
  const std::string_view bytes(text_.constData() + from, static_cast<std::size_t>(to - from));
  scanner.scan(bytes, atEnd, [this, batchRepeats](const ScannedFrame& frame) {
    if (tables_.FrameCount == std::numeric_limits<int>::max()) return;
    ++tables_.FrameCount;
    tables_.FrameTable.store(tables_.FrameCount, frame);
    // Hashed while the frame's texts are at hand (see BatchRepeatFinder).
    if (batchRepeats) tables_.Repeats.add(frame.payload, frame.timeStamp);
  });
}

void PassSession::parseWhole() {
  tables_.FrameCount = 0;
  tables_.Repeats.clear();
  const bool pass = mode_ == ScanMode::Pass;
  // The text is scanned as two pieces: the whole lines, after which the scanner's state is kept
  // for the appends to come, and the last line, which an append may still lengthen. The scanner
  // gives the same frames however its input is cut.
  lineScanner_ = BeaconScanner(mode_);
  lineStart_ = AfterLastLineEnd(text_, 0);
  scanInto(lineScanner_, 0, lineStart_, /*atEnd=*/false, pass);
  framesBeforeLine_ = tables_.FrameCount;
  BeaconScanner lastLine = lineScanner_;
  scanInto(lastLine, lineStart_, text_.size(), /*atEnd=*/true, pass);
  seenFrames_.clear();
  seenUpTo_ = 0;
  if (pass) {
    // All frames are at hand: the batch finder, which DecodeInputText uses too.
    tables_.Repeats.find(
        [this](int a, int b) {
          const FrameView first = tables_.FrameTable[a], second = tables_.FrameTable[b];
          return first.Payload() == second.Payload() && first.TimeStamp() == second.TimeStamp();
        },
        [this](int n) { tables_.FrameTable.addFlags(n, kRepeat); });
  }
  ++parses_;
  fullTimesCurrent_ = false;
  markerTallyCurrent_ = false;
  updateDefaultPassDate();
  emit reset();
}

void PassSession::appendLiveText(QByteArrayView bytes) {
  if (bytes.isEmpty()) return;
  QByteArray appended;
  if (std::exchange(newLineFirst_, false) && !text_.isEmpty() && !IsLineEnd(text_.back()))
    appended.append('\n');
  appended.append(bytes);
  text_.append(appended);

  // The frames of the line that had not ended are scanned again with the rest of that line.
  tables_.FrameCount = framesBeforeLine_;
  const int first = framesBeforeLine_ + 1;
  const qsizetype nextLineStart = AfterLastLineEnd(text_, lineStart_);
  if (nextLineStart > lineStart_) {
    scanInto(lineScanner_, lineStart_, nextLineStart, /*atEnd=*/false, false);
    lineStart_ = nextLineStart;
    framesBeforeLine_ = tables_.FrameCount;
  }
  BeaconScanner lastLine = lineScanner_;
  scanInto(lastLine, lineStart_, text_.size(), /*atEnd=*/true, false);
  if (mode_ == ScanMode::Pass) flagRepeats(first, framesBeforeLine_);
  fullTimesCurrent_ = false;
  markerTallyCurrent_ = false;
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
  if (!markerTallyCurrent_) {
    markerTally_ = TallyMarkers(std::string_view(text_.constData(), text_.size()), mode_);
    markerTallyCurrent_ = true;
  }
  return markerTally_;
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
  connect(stream_, &StreamReader::finished, this, [this](const QString& error) {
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
