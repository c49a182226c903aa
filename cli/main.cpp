// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// brx1-decode: decodes the beacon frames of a Morse decoder's log for scripts and pipelines.
//
// Built twice from this file: brx1-decode, plain C++, which hands --share, --follow and audio over
// to brx1-decode-qt, the same program built with Qt (BRX1_WITH_QT: its network, event loop and
// file watcher) and libsndfile.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/recording_time.h"
#include "brx1_version.h"
#include "cli/audio_input.h"
#include "cli/command_line.h"
#include "cli/decode_stream.h"
#include "cli/input_reader.h"
#include "decode/telemetry_tables.h"
#include "present/record_format.h"

#if BRX1_WITH_QT
#include <QCoreApplication>

#include "cli/follow_log.h"
#include "cli/share_frames.h"
#include "settings/settings.h"
#else
#include "cli/qt_program.h"
#endif

namespace {

constexpr const char* kProgram = "brx1-decode";

enum ExitCode { kOk = 0, kFailure = 1, kUsageError = 2 };

struct FormatName {
  const char* name;
  brx1::RecordFormat format;
};
constexpr FormatName kFormats[] = {
    {"csv", brx1::RecordFormat::Csv},
    {"jsonl", brx1::RecordFormat::JsonLines},
    {"text", brx1::RecordFormat::Text},
};

#if BRX1_WITH_QT
volatile std::sig_atomic_t stopAsked = 0;

void AskToStop(int) {
  stopAsked = 1;
}

// SIGINT and SIGTERM end a follow or live audio cleanly: the loop sees the flag, writes what is
// complete and returns. No SA_RESTART, so that a wait in progress returns at once.
void StopOnSignals() {
  struct sigaction action {};
  action.sa_handler = AskToStop;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}
#endif

// A reader that went away (`| head`) ends the program quietly, as it always has: by the signal
// that a write into a closed pipe raises, also when the caller told us to ignore it.
[[noreturn]] void EndAsBrokenPipe() {
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
  std::_Exit(kFailure);
}

}  // namespace

int main(int argc, char** argv) {
  using Option = brx1::cli::CommandLineOption;
  brx1::cli::CommandLineParser parser;
  parser.setApplicationDescription(
      "Decodes the BRELYX-1 CW beacon frames in a Morse decoder's log and writes one record per "
      "frame.");
  const Option helpOption = parser.addHelpOption();
  const Option versionOption = parser.addVersionOption();
  const Option formatOption{
      {"format"}, "Output format: csv, jsonl or text.", "csv|jsonl|text", "csv"};
  const Option followOption{
      {"f", "follow"},
      "Keep reading FILE as it grows, like tail -f; a truncated or replaced FILE is read again "
      "from its start. Ends on SIGINT or SIGTERM.",
      ""};
  const Option scanOption{
      {"scan"},
      "How lines are read: line (a frame is a line whose marker BRX1 has exactly 24 characters "
      "after it) or pass (every beacon on a line, for decoders that print a whole pass as one "
      "line; adds the frames' flags to the records).",
      "line|pass",
      "line"};
  const Option dateOption{
      {"date"},
      "The UTC date of the pass, for frames whose line carries no decoder date: the text format "
      "then shows their full times. Sharing a file needs it when such frames are in it; on a pipe "
      "or with --follow, sharing takes the UTC date on which each line arrives.",
      "YYYY-MM-DD"};
  const Option shareOption{
      {"share"},
      "Share each valid frame with the telemetry server that conf.ini names (SIDS_URL, NORAD_ID, "
      "CALLSIGN, LATITUDE, LONGITUDE), once; one line per frame on standard error, with the "
      "server's reason when it was not shared. A frame that cannot be sent stays queued for the "
      "next run, and the exit status is 1; so it is when the store of shared frames cannot be "
      "written, and then nothing is sent.",
      ""};
  const Option shareDryRunOption{
      {"share-dry-run"},
      "Print the requests that --share would send, on standard error; send none.",
      ""};
  const Option pcmOption{
      {"pcm"},
      "FILE (or standard input) is raw signed 16-bit little-endian mono audio at RATE Hz (8000 "
      "to 48000), as an SDR pipeline writes it; decoded live. Recordings (WAV, FLAC, Ogg Vorbis, "
      "Opus) need no option: they are recognised by their content.",
      "RATE"};
  const Option startOption{
      {"start"},
      "The UTC start of the recording, as YYYY-MM-DDTHH:MM[:SS][Z]: beacons decoded from audio "
      "get their time from it. Without it, from the file's date or a name like "
      "..._2026-12-13T12-34-56.ogg.",
      "TIME"};
  parser.addOption(pcmOption);
  parser.addOption(startOption);
  parser.addOption(formatOption);
  parser.addOption(followOption);
  parser.addOption(scanOption);
  parser.addOption(dateOption);
  parser.addOption(shareOption);
  parser.addOption(shareDryRunOption);
  parser.addPositionalArgument("FILE", "Log to decode; standard input when absent or \"-\".",
                               "[FILE]");

  auto usageError = [&](const std::string& message) {
    std::fprintf(stderr, "%s: %s\n%s", kProgram, message.c_str(), parser.helpText().c_str());
    return kUsageError;
  };
  if (!parser.parse(argc, argv)) return usageError(parser.errorText());
  if (parser.isSet(helpOption) || parser.isSet("help-all")) {
    std::fputs(parser.helpText().c_str(), stdout);
    return kOk;
  }
  if (parser.isSet(versionOption)) {
    std::printf("%s %s\n", kProgram, brx1::kVersion);
    return kOk;
  }
  const std::string formatName = parser.value(formatOption);
  const auto format = std::find_if(std::begin(kFormats), std::end(kFormats),
                                   [&](const FormatName& f) { return formatName == f.name; });
  if (format == std::end(kFormats)) return usageError("unknown format '" + formatName + "'");
  const std::string scanName = parser.value(scanOption);
  if (scanName != "line" && scanName != "pass")
    return usageError("unknown scan '" + scanName + "'");
  const brx1::ScanMode scan = scanName == "pass" ? brx1::ScanMode::Pass : brx1::ScanMode::Line;
  const std::vector<std::string>& files = parser.positionalArguments();
  if (files.size() > 1) return usageError("more than one FILE given");
  const bool follow = parser.isSet(followOption);
  const bool fromStandardInput = files.empty() || files.front() == "-";
  if (follow && fromStandardInput) return usageError("--follow needs a FILE");
  brx1::AudioInput audio;
  if (parser.isSet(pcmOption)) {
    audio.pcmRate = brx1::ParsePcmRate(parser.value(pcmOption));
    if (!audio.pcmRate)
      return usageError("'" + parser.value(pcmOption) +
                        "' is not a sample rate from 8000 to 48000");
    if (follow) return usageError("--follow reads logs, not --pcm audio");
  }
  if (parser.isSet(startOption)) {
    audio.startTime = brx1::ParseUtcTime(parser.value(startOption));
    if (!audio.startTime)
      return usageError("'" + parser.value(startOption) +
                        "' is not a UTC time (YYYY-MM-DDTHH:MM[:SS][Z])");
  }
  std::optional<brx1::UtcDate> passDate;
  if (parser.isSet(dateOption)) {
    passDate = brx1::ParseUtcDate(parser.value(dateOption));
    if (!passDate)
      return usageError("'" + parser.value(dateOption) + "' is not a date (YYYY-MM-DD)");
  }

  // Sharing is asked for on the command line only, so that a test run never sends by accident;
  // conf.ini, read where the window reads it, names the station and the server.
  const bool dryRun = parser.isSet(shareDryRunOption);
#if BRX1_WITH_QT
  // The network's event loop; only the sharing program has one.
  QCoreApplication app(argc, argv);
  std::optional<brx1::SharingStation> station;
  if (parser.isSet(shareOption) || dryRun) {
    const brx1::SettingsPlaces places = brx1::SystemSettingsPlaces();
    const brx1::SharingSettings sharing = brx1::CheckSharing(
        brx1::ReadSettingsFile(brx1::ConfigPath(places), brx1::DefaultSettings(places)).sharing);
    if (!sharing.station) {
      std::fprintf(stderr, "%s: %s\n", kProgram, qPrintable(sharing.problem));
      return kFailure;
    }
    station = sharing.station;
  }
#else
  if (parser.isSet(shareOption) || dryRun || follow) return brx1::cli::RunQtProgram(argv);
#endif

  brx1::TelemetryTables tables;
  brx1::InitChannels(tables);
  const brx1::RecordWriter writer(format->format, tables.ChannelTable,
                                  scan == brx1::ScanMode::Pass);

  int fd = STDIN_FILENO;
  std::string name = "standard input";
  if (!fromStandardInput) {
    name = files.front();
    const brx1::Result<int> opened = brx1::OpenInput(name, follow);
    if (!opened) {
      std::fprintf(stderr, "%s: %s\n", kProgram, opened.error().message.c_str());
      return kFailure;
    }
    fd = *opened;  // -1: a followed log that is not there yet
  }
  // Someone waits for the records of anything but a whole file at rest: write each as it comes.
  struct stat input {};
  const bool known = fd >= 0 && ::fstat(fd, &input) == 0;
  const bool regularFile = known && S_ISREG(input.st_mode);
  // Audio: raw PCM when asked for, a recording when the file's content says so.
  const bool audioInput = audio.pcmRate || (!follow && regularFile && brx1::LooksLikeRecording(fd));
#if !BRX1_WITH_QT
  // Audio needs libsndfile, which the decoding of logs does not load.
  if (audioInput) {
    if (fd != STDIN_FILENO) ::close(fd);
    return brx1::cli::RunQtProgram(argv);
  }
#endif
  const brx1::RecordWriter audioWriter =
      brx1::AudioRecordWriter(format->format, tables.ChannelTable);
  brx1::RecordStream stream(audioInput ? audioWriter : writer, STDOUT_FILENO,
                            follow || !regularFile, scan);
  if (passDate) stream.setPassDate(*passDate);

  brx1::ReadContext context;
  context.note = [](const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
  };
#if BRX1_WITH_QT
  // A log at rest was received on some earlier day: only the user knows which.
  if (station && !passDate && regularFile && !follow && brx1::NeedsPassDate(fd, writer, scan)) {
    std::fprintf(stderr,
                 "%s: '%s' has frames whose lines carry no date: give the pass date with --date "
                 "YYYY-MM-DD to share them\n",
                 kProgram, name.c_str());
    return kUsageError;
  }
  std::optional<brx1::CliSharing> sharing;
  if (station) {
    sharing.emplace(*station, brx1::CliSharingOptions{passDate, dryRun}, context.note);
    if (!sharing->start()) return kFailure;
    stream.onFrame([&](const brx1::StreamedFrame& frame) { sharing->add(frame); });
    context.idle = [&] { sharing->flush(); };
  }
#endif
  brx1::Result<brx1::ReadEnd> outcome = brx1::ReadEnd::Ended;
#if BRX1_WITH_QT
  if (audioInput) {
    if (!regularFile) {
      StopOnSignals();
      context.stop = &stopAsked;
    }
    outcome = brx1::ReadAudio(fd, name, audio, !regularFile, stream, context);
    if (fd != STDIN_FILENO) ::close(fd);
  } else if (follow) {
    if (fd >= 0) ::close(fd);
    StopOnSignals();
    context.stop = &stopAsked;
    outcome = brx1::FollowLog(name, stream, context);
  } else
#endif
  {
    outcome = brx1::ReadToEnd(fd, name, stream, context);
    if (fd != STDIN_FILENO) ::close(fd);
  }

#if BRX1_WITH_QT
  // The frames read so far are shared even when reading ended early.
  if (sharing) sharing->finish();
  const int shared = !sharing || sharing->allShared() ? kOk : kFailure;
#else
  const int shared = kOk;
#endif

  if (outcome) return shared;
  const brx1::Error& error = outcome.error();
  if (error.kind == brx1::Error::Kind::Unwritable && error.system == std::errc::broken_pipe)
    EndAsBrokenPipe();
  std::fprintf(stderr, "%s: %s\n", kProgram, error.message.c_str());
  return kFailure;
}
