// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// brx1-decode: decodes the beacon frames of a Morse decoder's log for scripts and pipelines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "brx1_version.h"
#include "cli/decode_stream.h"
#include "cli/input_reader.h"
#include "cli/share_frames.h"
#include "decode/telemetry_tables.h"
#include "present/record_format.h"
#include "settings/settings.h"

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

volatile std::sig_atomic_t stopAsked = 0;

void AskToStop(int) {
  stopAsked = 1;
}

// SIGINT and SIGTERM end a follow cleanly: the loop sees the flag, writes what is complete and
// returns. No SA_RESTART, so that a wait in progress returns at once.
void StopOnSignals() {
  struct sigaction action {};
  action.sa_handler = AskToStop;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

// A reader that went away (`| head`) ends the program quietly, as it always has: by the signal
// that a write into a closed pipe raises, also when the caller told us to ignore it.
[[noreturn]] void EndAsBrokenPipe() {
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
  std::_Exit(kFailure);
}

// The raw bytes of the argument Qt decoded as `text`, so that a file name that is not valid
// UTF-8 is still opened as given.
std::string RawArgument(int argc, char** argv, const QString& text) {
  for (int i = 1; i < argc; ++i)
    if (QString::fromLocal8Bit(argv[i]) == text) return argv[i];
  return text.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(kProgram);
  QCoreApplication::setApplicationVersion(brx1::kVersion);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Decodes the BRELYX-1 CW beacon frames in a Morse decoder's log and writes one record per "
      "frame.");
  const QCommandLineOption helpOption = parser.addHelpOption();
  const QCommandLineOption versionOption = parser.addVersionOption();
  const QCommandLineOption formatOption("format", "Output format: csv, jsonl or text.",
                                        "csv|jsonl|text", "csv");
  const QCommandLineOption followOption(
      {"f", "follow"},
      "Keep reading FILE as it grows, like tail -f; a truncated or replaced FILE is read again "
      "from its start. Ends on SIGINT or SIGTERM.");
  const QCommandLineOption scanOption(
      "scan",
      "How lines are read: line (a frame is a line whose marker BRX1 has exactly 24 characters "
      "after it) or pass (every beacon on a line, for decoders that print a whole pass as one "
      "line; adds the frames' flags to the records).",
      "line|pass", "line");
  const QCommandLineOption dateOption(
      "date",
      "The UTC date of the pass, for frames whose line carries no decoder date: the text format "
      "then shows their full times. Sharing a file needs it when such frames are in it; on a pipe "
      "or with --follow, sharing takes the UTC date on which each line arrives.",
      "YYYY-MM-DD");
  const QCommandLineOption shareOption(
      "share",
      "Share each valid frame with the telemetry server that conf.ini names (SIDS_URL, NORAD_ID, "
      "CALLSIGN, LATITUDE, LONGITUDE), once; one line per frame on standard error, with the "
      "server's reason when it was not shared. A frame that cannot be sent stays queued for the "
      "next run, and the exit status is 1; so it is when the store of shared frames cannot be "
      "written, and then nothing is sent.");
  const QCommandLineOption shareDryRunOption(
      "share-dry-run", "Print the requests that --share would send, on standard error; send none.");
  parser.addOption(formatOption);
  parser.addOption(followOption);
  parser.addOption(scanOption);
  parser.addOption(dateOption);
  parser.addOption(shareOption);
  parser.addOption(shareDryRunOption);
  parser.addPositionalArgument("FILE", "Log to decode; standard input when absent or \"-\".",
                               "[FILE]");

  auto usageError = [&](const QString& message) {
    std::fprintf(stderr, "%s: %s\n%s", kProgram, qPrintable(message),
                 qPrintable(parser.helpText()));
    return kUsageError;
  };
  if (!parser.parse(QCoreApplication::arguments())) return usageError(parser.errorText());
  if (parser.isSet(helpOption) || parser.isSet("help-all")) {
    std::fputs(qPrintable(parser.helpText()), stdout);
    return kOk;
  }
  if (parser.isSet(versionOption)) {
    std::printf("%s %s\n", kProgram, brx1::kVersion);
    return kOk;
  }
  const QString formatName = parser.value(formatOption);
  const auto format = std::find_if(std::begin(kFormats), std::end(kFormats),
                                   [&](const FormatName& f) { return formatName == f.name; });
  if (format == std::end(kFormats))
    return usageError(QString("unknown format '%1'").arg(formatName));
  const QString scanName = parser.value(scanOption);
  if (scanName != "line" && scanName != "pass")
    return usageError(QString("unknown scan '%1'").arg(scanName));
  const brx1::ScanMode scan = scanName == "pass" ? brx1::ScanMode::Pass : brx1::ScanMode::Line;
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) return usageError("more than one FILE given");
  const bool follow = parser.isSet(followOption);
  const bool fromStandardInput = files.isEmpty() || files.front() == "-";
  if (follow && fromStandardInput) return usageError("--follow needs a FILE");
  std::optional<brx1::UtcDate> passDate;
  if (parser.isSet(dateOption)) {
    passDate = brx1::ParseUtcDate(parser.value(dateOption).toStdString());
    if (!passDate)
      return usageError(QString("'%1' is not a date (YYYY-MM-DD)").arg(parser.value(dateOption)));
  }

  // Sharing is asked for on the command line only, so that a test run never sends by accident;
  // conf.ini, read where the window reads it, names the station and the server.
  const bool dryRun = parser.isSet(shareDryRunOption);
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

  brx1::TelemetryTables tables;
  brx1::InitChannels(tables);
  const brx1::RecordWriter writer(format->format, tables.ChannelTable,
                                  scan == brx1::ScanMode::Pass);

  int fd = STDIN_FILENO;
  std::string name = "standard input";
  if (!fromStandardInput) {
    name = RawArgument(argc, argv, files.front());
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "%s: cannot read '%s': %s\n", kProgram, name.c_str(),
                   std::strerror(errno));
      return kFailure;
    }
  }
  // Someone waits for the records of anything but a whole file at rest: write each as it comes.
  struct stat input {};
  const bool known = ::fstat(fd, &input) == 0;
  if (known && S_ISDIR(input.st_mode)) {
    std::fprintf(stderr, "%s: cannot read '%s': %s\n", kProgram, name.c_str(),
                 std::strerror(EISDIR));
    return kFailure;
  }
  const bool regularFile = known && S_ISREG(input.st_mode);
  brx1::RecordStream stream(writer, STDOUT_FILENO, follow || !regularFile, scan);
  if (passDate) stream.setPassDate(*passDate);

  brx1::ReadContext context;
  context.note = [](const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
  };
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
  brx1::ReadOutcome outcome;
  if (follow) {
    ::close(fd);
    StopOnSignals();
    context.stop = &stopAsked;
    outcome = brx1::FollowFile(name, stream, context);
  } else {
    outcome = brx1::ReadToEnd(fd, name, stream, context);
    if (fd != STDIN_FILENO) ::close(fd);
  }

  // The frames read so far are shared even when reading ended early.
  if (sharing) sharing->finish();
  const int shared = !sharing || sharing->allShared() ? kOk : kFailure;

  switch (outcome.kind) {
    case brx1::ReadOutcome::Ended:
    case brx1::ReadOutcome::Stopped:
      return shared;
    case brx1::ReadOutcome::ReadFailed:
      std::fprintf(stderr, "%s: %s\n", kProgram, outcome.error.c_str());
      return kFailure;
    case brx1::ReadOutcome::OutputFailed:
      break;
  }
  if (stream.outputError() == EPIPE) EndAsBrokenPipe();
  std::fprintf(stderr, "%s: cannot write standard output: %s\n", kProgram,
               std::strerror(stream.outputError()));
  return kFailure;
}
