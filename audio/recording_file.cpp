// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "audio/recording_file.h"

#include <sndfile.h>

#include "audio/recording_time.h"

namespace brx1 {
namespace {

// Each read() hands out at most this many frames, so `mono` never exceeds 8192 samples and
// `frames_` holds this many per channel.
constexpr std::size_t kFramesPerRead = 8192;

}  // namespace

RecordingFile::RecordingFile(const std::string& path, int fd) : path_(path) {
  SF_INFO info{};
  // With SF_FALSE, libsndfile leaves `fd` open on close, so the caller still owns it.
  file_ =
      fd >= 0 ? sf_open_fd(fd, SFM_READ, &info, SF_FALSE) : sf_open(path.c_str(), SFM_READ, &info);
  // A failed open leaves `file_` null and the rate and channel count at 0; read() then returns
  // false at once because `error_` is set.
  if (file_ == nullptr) {
    error_ = Error{Error::Kind::Unreadable,
                   path,
                   {},
                   sf_strerror(nullptr),
                   "cannot read '" + path + "' as a recording: " + sf_strerror(nullptr)};
    return;
  }
  rate_ = info.samplerate;
  channels_ = info.channels;
  length_ = info.frames > 0 ? std::int64_t(info.frames) : 0;
  // A file that opens but has an unsupported rate or channel count keeps `file_` open until the
  // destructor, yet read() refuses it through `error_`.
  if (rate_ < kLowestSampleRate || rate_ > kHighestSampleRate)
    error_ = Error{Error::Kind::Invalid,
                   path,
                   {},
                   {},
                   "'" + path + "' is sampled at " + std::to_string(rate_) +
                       " Hz; the decoder takes 8000 to 48000 Hz"};
  else if (channels_ < 1 || channels_ > 2)
    error_ = Error{Error::Kind::Invalid,
                   path,
                   {},
                   {},
                   "'" + path + "' has " + std::to_string(channels_) +
                       " channels; the decoder takes mono or stereo"};
}

RecordingFile::~RecordingFile() {
  if (file_ != nullptr) sf_close(file_);
}

std::optional<std::int64_t> RecordingFile::startTime() const {
  std::optional<std::int64_t> start;
  // An embedded date that ParseUtcTime rejects falls through to the file name, as a missing one
  // does.
  if (file_ != nullptr)
    if (const char* date = sf_get_string(file_, SF_STR_DATE)) start = ParseUtcTime(date);
  if (!start) start = TimeFromFileName(path_);
  return start;
}

bool RecordingFile::read(std::vector<float>& mono) {
  mono.clear();
  // Any error makes every later read return false, so a failure is never read past.
  if (error_) return false;
  const std::size_t channels = std::size_t(channels_);
  frames_.resize(kFramesPerRead * channels);
  const sf_count_t got = sf_readf_float(file_, frames_.data(), sf_count_t(kFramesPerRead));
  // A zero count with no libsndfile error is the end of the file; `error_` stays empty, which is
  // how callers tell the end from a failure.
  if (got <= 0) {
    if (sf_error(file_) != SF_ERR_NO_ERROR)
      error_ = Error{Error::Kind::Unreadable,
                     path_,
                     {},
                     sf_strerror(file_),
                     "cannot read '" + path_ + "': " + sf_strerror(file_)};
    return false;
  }
  mono.resize(std::size_t(got));
  for (std::size_t i = 0; i < mono.size(); ++i) {
    float sum = 0;
    for (std::size_t c = 0; c < channels; ++c) sum += frames_[i * channels + c];
    // Stereo is averaged per frame: (0.4, 0.2) gives 0.3, and mono divides by 1.
    mono[i] = sum / float(channels);
  }
  return true;
}

}  // namespace brx1
