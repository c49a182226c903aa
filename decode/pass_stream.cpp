// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "decode/pass_stream.h"

#include <algorithm>
#include <cstring>

namespace brx1 {
namespace {

bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t';
}

char Upper(unsigned char c) {
  return static_cast<char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
}

bool IsHexDigit(char upper) {
  return (upper >= '0' && upper <= '9') || (upper >= 'A' && upper <= 'F');
}

bool IsDigit(std::uint64_t c) {
  return c >= '0' && c <= '9';
}

constexpr std::string_view kLineMarker = "BRX1";
constexpr std::string_view kUtc = "UTC";

}  // namespace

// Each byte goes to three readers in turn: stamp detection on raw bytes, the line marker match
// that skips spaces but not tabs, and the blank-free character stream at the byte's own offset,
// which lets later steps see where blanks fell.
void PassLineStream::feed(std::string_view bytes) {
  for (const char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    if (bytes_ < kPrefixBytes) prefix_[bytes_] = byte;
    takeStampByte(b);
    if (!lineMarkerFound_ && b != ' ') {
      const char c = Upper(b);
      if (c == kLineMarker[lineMarkerMatched_]) {
        if (lineMarkerMatched_ == 0) lineMarkerStart_ = bytes_;
        lineMarkerFound_ = ++lineMarkerMatched_ == kLineMarker.size();
      } else {
        // A mismatching "B" restarts the match at length one, so "BBRX1" still finds its marker at
        // the second "B".
        lineMarkerMatched_ = c == 'B' ? 1 : 0;
        lineMarkerStart_ = bytes_;
      }
    }
    if (!IsBlank(b)) takeCharacter(Upper(b), bytes_);
    ++bytes_;
  }
}

// The phase is advanced before lastFive_ takes this byte, so a stamp opened by its final minute
// digit starts reading "UTC" only from the next byte.
void PassLineStream::takeStampByte(unsigned char b) {
  if (stampPhase_ >= 0) {
    if (stampPhase_ == 0 && IsBlank(b)) {
      // blanks between "HH:MM" and "UTC"
    } else if (Upper(b) == kUtc[static_cast<std::size_t>(stampPhase_)]) {
      // Once "UTC" is complete, the stamp is shifted into stamps_, dropping the older of the two
      // it held.
      if (++stampPhase_ == 3) {
        opening_.end = bytes_ + 1;
        stamps_[0] = stamps_[1];
        stamps_[1] = opening_;
        ++stampsSeen_;
        stampPhase_ = -1;
      }
    } else {
      stampPhase_ = -1;
    }
  }
  // The mask keeps 40 bits, that is, exactly five bytes.
  lastFive_ = ((lastFive_ << 8) | b) & 0xFF'FFFF'FFFFu;
  auto byteAt = [this](int k) { return (lastFive_ >> (8 * (4 - k))) & 0xFF; };  // k = 0 oldest
  // bytes_ is this byte's offset, so bytes_ >= 4 means five bytes are held; for "12:34", this test
  // passes at the "4", offset 4.
  if (bytes_ >= 4 && byteAt(2) == ':' && IsDigit(byteAt(0)) && IsDigit(byteAt(1)) &&
      IsDigit(byteAt(3)) && IsDigit(byteAt(4))) {
    stampPhase_ = 0;
    for (int k = 0; k < 5; ++k) opening_.text[k] = static_cast<char>(byteAt(k));
  }
}

// Whether a blank followed the previous character shows as a gap in offsets: offsets 5 then 7 mean
// one blank byte between them.
void PassLineStream::takeCharacter(char upper, std::uint64_t offset) {
  if (count_ > 0) {
    Character& previous = recent_[(count_ - 1) % kRecent];
    previous.blankAfter = previous.offset + 1 != offset;
  }
  recent_[count_ % kRecent] = {upper, true, offset};
  ++count_;
  // A character's part is decided once the three after it are known.
  if (count_ >= decided_ + 4) decideNext();
}

// at() returns '\0' past count_, so a marker cut short by the line's end is not matched.
int PassLineStream::markerLength(std::uint64_t k) const {
  if (at(k) == 'B' && at(k + 1) == 'R' && at(k + 2) == 'X' && at(k + 3) == '1') return 4;
  if (at(k) == 'R' && at(k + 1) == 'X' && at(k + 2) == '1' && (k == 0 || at(k - 1) != 'B'))
    return 3;
  return 0;
}

void PassLineStream::decideNext() {
  const std::uint64_t k = decided_++;
  const int length = markerLength(k);
  // This runs before the marker skip so that a marker beginning right after the 24th digit still
  // completes the pending frame.
  if (awaitingWordEnd_) {
    // The 24th digit was followed directly by this character: it ends a word if a marker
    // starts here.
    awaitingWordEnd_ = false;
    if (length != 0) completeCandidate();
  }
  if (markerLeft_ > 0) {
    --markerLeft_;
    return;
  }
  if (length != 0) {
    // Rule 2: a new candidate; one still collecting digits ends here, short of 24.
    const Character& first = recent_[k % kRecent];
    collecting_ = true;
    digits_ = 0;
    markerLeft_ = length - 1;
    candidate_.markerStart = first.offset;
    candidate_.flags = length == 3 ? kMarkerDamaged : 0;
    // Rule 5: the last "HH:MM UTC" that ends before the marker.
    const Stamp* own = nullptr;
    // stamps_[1] is the latest stamp; if it ends after the marker starts, the earlier one may
    // still qualify.
    if (stampsSeen_ >= 1 && stamps_[1].end <= first.offset)
      own = &stamps_[1];
    else if (stampsSeen_ >= 2 && stamps_[0].end <= first.offset)
      own = &stamps_[0];
    candidate_.ownStamp = own != nullptr;
    if (own) std::memcpy(candidate_.stamp, own->text, 5);
    return;
  }
  if (!collecting_) return;
  const char c = at(k);
  // A non-digit drops the candidate without queueing it.
  if (!IsHexDigit(c)) {
    collecting_ = false;
    return;
  }
  candidate_.payload[digits_++] = c;
  if (digits_ == 24) {
    collecting_ = false;
    if (recent_[k % kRecent].blankAfter)
      completeCandidate();
    else
      awaitingWordEnd_ = true;
  }
}

void PassLineStream::completeCandidate() {
  waiting_.push_back(candidate_);
}

// The prefix is parsed once per line, on first need, from at most kPrefixBytes stored bytes.
void PassLineStream::fillDecoderTime(ScannedFrame& frame) {
  if (!prefixRead_) {
    const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(bytes_, kPrefixBytes));
    decoderTime_ = ReadDecoderTime(std::string_view(prefix_, kept));
    prefixRead_ = true;
  }
  if (!decoderTime_) return;
  frame.timeStamp = std::string_view(decoderTime_->hhmm, 5);
  frame.flags |= kDecoderTime;
  frame.decoderTime = decoderTime_->utcSeconds;
}

// recent_, candidate_ and stamps_ keep old contents, but count_, digits_ and stampsSeen_ at zero
// keep them from being read.
void PassLineStream::reset() {
  count_ = decided_ = bytes_ = 0;
  collecting_ = awaitingWordEnd_ = false;
  markerLeft_ = digits_ = 0;
  lastFive_ = 0;
  stampPhase_ = -1;
  stampsSeen_ = 0;
  lineMarkerMatched_ = 0;
  lineMarkerStart_ = 0;
  lineMarkerFound_ = false;
  prefixRead_ = false;
  decoderTime_.reset();
  waiting_.clear();
}

}  // namespace brx1
