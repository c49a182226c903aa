// brx1-decode: decodes the beacon frames of a Morse decoder's log for scripts and pipelines.
#include <fcntl.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "brx1_version.h"
#include "cli/decode_stream.h"
#include "decode/telemetry_tables.h"
#include "present/record_format.h"

namespace {

constexpr const char* kProgram = "brx1-decode";

enum ExitCode { kOk = 0, kInputError = 1, kUsageError = 2 };

struct FormatName {
  const char* name;
  brx1::RecordFormat format;
};
constexpr FormatName kFormats[] = {
    {"csv", brx1::RecordFormat::Csv},
    {"jsonl", brx1::RecordFormat::JsonLines},
    {"text", brx1::RecordFormat::Text},
};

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
  const QCommandLineOption formatOption({"f", "format"}, "Output format: csv, jsonl or text.",
                                        "csv|jsonl|text", "csv");
  parser.addOption(formatOption);
  parser.addPositionalArgument("FILE", "Log to decode; standard input when absent or \"-\".",
                               "[FILE]");

  auto usageError = [&](const QString& message) {
    std::fprintf(stderr, "%s: %s\n%s", kProgram, qPrintable(message),
                 qPrintable(parser.helpText()));
    return kUsageError;
  };
  if (!parser.parse(QCoreApplication::arguments())) return usageError(parser.errorText());
  if (parser.isSet(helpOption)) {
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
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) return usageError("more than one FILE given");

  brx1::TelemetryTables tables;
  brx1::InitChannels(tables);
  const brx1::RecordWriter writer(format->format, tables.ChannelTable);

  int fd = STDIN_FILENO;
  std::string name = "standard input";
  if (!files.isEmpty() && files.front() != "-") {
    name = RawArgument(argc, argv, files.front());
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "%s: cannot read '%s': %s\n", kProgram, name.c_str(),
                   std::strerror(errno));
      return kInputError;
    }
  }
  const std::string error = brx1::DecodeStream(fd, name, STDOUT_FILENO, "standard output", writer);
  if (fd != STDIN_FILENO) ::close(fd);
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    return kInputError;
  }
  return kOk;
}
