// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// A recording read for the beacon decoder: WAV, FLAC, Ogg Vorbis or Opus, recognised by its
// content (libsndfile), mono or stereo at 8 to 48 kHz, handed out as mono samples. brx1-decode
// and the window read recordings through it alike, and take the recording's start from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/beacon_decoder.h"
#include "core/error.h"

struct sf_private_tag;

namespace brx1 {

class RecordingFile {
 public:
  // Opens the recording at `path`, or the one `fd` reads when fd >= 0 (it stays open after; `path`
  // then only names it). A recording that cannot be decoded has an error().
  explicit RecordingFile(const std::string& path, int fd = -1);
  ~RecordingFile();
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;

  // Why the recording cannot be decoded or read on; none while it can.
  const std::optional<Error>& error() const { return error_; }
  int sampleRate() const { return rate_; }
  // Samples per channel, as the file declares them (0 when it does not know).
  std::int64_t length() const { return length_; }

  // The recording's UTC start, seconds since 1970: the file's own date, else the one its name
  // carries ("..._2026-12-13T12-34-56.ogg").
  std::optional<std::int64_t> startTime() const;

  // Reads the next block of samples into `mono` (stereo as the mean of its two channels). False
  // at the end or on a read error (then error() says which).
  bool read(std::vector<float>& mono);

 private:
  std::string path_;
  std::optional<Error> error_;
  sf_private_tag* file_ = nullptr;
  int rate_ = 0;
  int channels_ = 0;
  std::int64_t length_ = 0;
  std::vector<float> frames_;
};

}  // namespace brx1
