// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "cli/audio_input.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <vector>

#include "audio/beacon_decoder.h"
#include "audio/recording_file.h"
#include "audio/recording_time.h"

namespace brx1 {
namespace {

// Feeds decoded beacons into the stream as log lines; remembers a failed output.
class BeaconLines {
 public:
  // The decoder keeps a callback that holds `this`, so this object must stay in place and alive
  // through every feed() and finish() of the decoder; both readers below declare it after the
  // decoder and finish the decoder before returning.
  BeaconLines(AudioBeaconDecoder& decoder, RecordStream& stream, std::optional<std::int64_t> start)
      : stream_(stream), start_(start) {
    decoder.onBeacon([this](const AudioBeacon& beacon) {
      // After the first failed line, later beacons are dropped unwritten, so the output error that
      // stopped the stream is the one reported.
      if (!failed_ && !stream_.feedAudioLine(BeaconLogLine(beacon, start_), beacon.confidence))
        failed_ = true;
    });
  }
  bool failed() const { return failed_; }

 private:
  RecordStream& stream_;
  std::optional<std::int64_t> start_;
  bool failed_ = false;
};

// When a line already failed, stream.finish() is not called at all, and the error comes from the
// errno the stream recorded.
Result<ReadEnd> Finish(RecordStream& stream, bool failed) {
  if (failed || !stream.finish()) return stream.outputError();
  return ReadEnd::Ended;
}

// Decodes at the recording's own sample rate; read() hands over the next block of mono samples and
// returns false both at the end and on an error.
Result<ReadEnd> ReadRecording(int fd, const std::string& name, const AudioInput& input,
                              RecordStream& stream) {
  RecordingFile recording(name, fd);
  if (recording.error()) return *recording.error();
  // The start: the user's, else the recording's own.
  const std::optional<std::int64_t> start =
      input.startTime ? input.startTime : recording.startTime();
  AudioBeaconDecoder decoder(recording.sampleRate());
  BeaconLines lines(decoder, stream, start);
  std::vector<float> mono;
  while (!lines.failed() && recording.read(mono)) decoder.feed(mono.data(), mono.size());
  // Checked after the loop because a false read() can mean either an error or the end; on an error
  // neither the decoder nor the stream is finished.
  if (recording.error()) return *recording.error();
  decoder.finish();
  return Finish(stream, lines.failed());
}

// Live input with no start time from the user takes the wall clock's whole seconds at the moment
// reading begins; a file without one keeps no start.
Result<ReadEnd> ReadPcm(int fd, const std::string& name, const AudioInput& input, bool live,
                        RecordStream& stream, const ReadContext& context) {
  std::optional<std::int64_t> start = input.startTime;
  if (!start && live)
    start = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  // ReadAudio only comes here when pcmRate is set.
  AudioBeaconDecoder decoder(*input.pcmRate);
  BeaconLines lines(decoder, stream, start);
  // Small reads when live, so that a beacon is decided as soon as its samples are in.
  std::vector<unsigned char> bytes(live ? 4096 : 1 << 16);
  std::vector<float> samples;
  // Either 0 or 1: an odd byte count leaves half a sample, moved to the front and completed by the
  // next read.
  std::size_t kept = 0;  // a sample's first byte from the last read
  for (;;) {
    // Checked before every read, so a stop still finishes the decoder and the stream and is
    // reported as Stopped rather than Ended.
    if (context.stop && *context.stop) {
      decoder.finish();
      if (lines.failed() || !stream.finish()) return stream.outputError();
      return ReadEnd::Stopped;
    }
    // Reads in behind the kept byte, so bytes[0] and the first new byte form one sample.
    const ssize_t got = ::read(fd, bytes.data() + kept, bytes.size() - kept);
    if (got < 0) {
      if (errno == EINTR) continue;
      return InputReadError(name, errno);
    }
    if (got == 0) break;
    // Worked example: kept 0, got 4095 gives total 4095, so 2047 samples, kept 1, and bytes[4094]
    // is moved to bytes[0]; the next read of 4095 then gives total 4096 and 2048 samples.
    const std::size_t total = kept + std::size_t(got);
    samples.resize(total / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // Little-endian signed 16-bit, as rtl_fm and its kin write it.
      const auto value = std::int16_t(std::uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
      samples[i] = float(value) / 32768.0f;
    }
    decoder.feed(samples.data(), samples.size());
    kept = total % 2;
    if (kept) bytes[0] = bytes[total - 1];
    // The callback only records a failure, so it is looked at after each chunk's beacons were fed.
    if (lines.failed()) return stream.outputError();
    if (context.idle) context.idle();
  }
  decoder.finish();
  return Finish(stream, lines.failed());
}

}  // namespace

// A set pcmRate chooses raw PCM; otherwise the file is read as a recording, and `live` and
// `context` go unused.
Result<ReadEnd> ReadAudio(int fd, const std::string& name, const AudioInput& input, bool live,
                          RecordStream& stream, const ReadContext& context) {
  if (input.pcmRate) return ReadPcm(fd, name, input, live, stream, context);
  return ReadRecording(fd, name, input, stream);
}

}  // namespace brx1
