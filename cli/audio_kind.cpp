// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// What brx1-decode decides about audio before any is read: whether a file is a recording, the
// --pcm rate, the records' writer. Kept apart from the reading, which needs libsndfile, so that
// brx1-decode on a log loads no audio library (see cli/qt_program.h).
#include <unistd.h>

#include <charconv>

#include "cli/audio_input.h"

namespace brx1 {

bool LooksLikeRecording(int fd) {
  char head[4];
  if (::pread(fd, head, sizeof head, 0) != sizeof head) return false;
  const std::string_view magic(head, sizeof head);
  return magic == "RIFF" || magic == "RF64" || magic == "fLaC" || magic == "OggS";
}

RecordWriter AudioRecordWriter(RecordFormat format, const ChannelTableSlots& channels) {
  RecordWriter writer(format, channels, true);
  writer.writeConfidence();
  return writer;
}

std::optional<int> ParsePcmRate(std::string_view text) {
  int rate = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (rate < kLowestSampleRate || rate > kHighestSampleRate) return std::nullopt;
  return rate;
}

}  // namespace brx1
