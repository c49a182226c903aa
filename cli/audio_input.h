// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// brx1-decode's audio inputs: a recording (WAV, FLAC, Ogg Vorbis or Opus, recognised by its
// content) or raw signed 16-bit mono PCM from an SDR pipeline. The beacons decoded from it go
// into the record stream as the log lines a Morse decoder would have printed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "audio/beacon_decoder.h"
#include "cli/decode_stream.h"
#include "cli/input_reader.h"
#include "decode/telemetry_tables.h"

namespace brx1 {

struct AudioInput {
  std::optional<int> pcmRate;             // raw PCM at this rate; a recording file otherwise
  std::optional<std::int64_t> startTime;  // the recording's UTC start, seconds since 1970
};

// True when the file at fd starts as a recording does: "RIFF"/"RF64" (WAV), "fLaC", "OggS".
// Reads without moving the file's offset.
bool LooksLikeRecording(int fd);

// The writer for records of audio frames: with their flags and confidence.
RecordWriter AudioRecordWriter(RecordFormat format, const ChannelTableSlots& channels);

// Reads "--pcm RATE": a whole number of Hz that the decoder takes.
std::optional<int> ParsePcmRate(std::string_view text);

// Decodes the audio at fd into the stream, then finishes it. `live`: someone waits for each
// beacon (a pipe): a PCM input without a start time then takes the time its reading began.
Result<ReadEnd> ReadAudio(int fd, const std::string& name, const AudioInput& input, bool live,
                          RecordStream& stream, const ReadContext& context);

}  // namespace brx1
