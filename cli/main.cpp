// brx1-decode: decodes the beacon frames of a Morse decoder's log for scripts and pipelines.
//
// It streams: the input is read in chunks and every frame is written as soon as its line ends,
// so memory stays flat however large the log is. The frames are exactly those the window finds
// in the same text.
#include <fcntl.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "brx1_version.h"
#include "cli/record_writer.h"
#include "decode/beacon_scanner.h"
#include "decode/payload_decoder.h"
#include "decode/telemetry_tables.h"

namespace {

constexpr const char* kProgram = "brx1-decode";
constexpr std::size_t kReadChunk = 1 << 20;
constexpr std::size_t kFlushAt = 1 << 20;

enum ExitCode { kOk = 0, kInputError = 1, kUsageError = 2 };

bool WriteAll(const std::string& text) {
  return text.empty() || std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

// Decodes everything readable from fd and writes the records. Returns an error message, empty
// when all went well.
std::string DecodeStream(int fd, const std::string& name, const brx1::RecordWriter& writer) {
  brx1::BeaconScanner scanner;
  std::vector<char> buffer(kReadChunk + 8);
  std::size_t kept = 0;  // bytes of an unfinished character carried over from the last read
  std::string out;
  out.reserve(kFlushAt + 4096);
  writer.appendHeader(out);
  std::uint64_t frameNumber = 0;
  bool wroteFailed = false;
  auto sink = [&](std::string_view payload, std::string_view timeStamp) {
    const brx1::DecodedPayload decoded = brx1::DecodePayload(payload);
    writer.appendFrame(out, {++frameNumber, timeStamp, payload, decoded.raw, decoded.valid});
    if (out.size() >= kFlushAt) {
      wroteFailed = wroteFailed || !WriteAll(out);
      out.clear();
    }
  };
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data() + kept, buffer.size() - kept);
    if (got < 0) {
      if (errno == EINTR) continue;
      return "cannot read '" + name + "': " + std::strerror(errno);
    }
    const bool atEnd = got == 0;
    const std::size_t available = kept + static_cast<std::size_t>(got);
    const std::size_t used = scanner.scan({buffer.data(), available}, atEnd, sink);
    kept = available - used;
    std::memmove(buffer.data(), buffer.data() + used, kept);
    if (atEnd) break;
  }
  wroteFailed = wroteFailed || !WriteAll(out);
  if (wroteFailed || std::fflush(stdout) != 0)
    return std::string("cannot write standard output: ") + std::strerror(errno);
  return {};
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
  brx1::OutputFormat format;
  if (formatName == "csv")
    format = brx1::OutputFormat::Csv;
  else if (formatName == "jsonl")
    format = brx1::OutputFormat::JsonLines;
  else if (formatName == "text")
    format = brx1::OutputFormat::Text;
  else
    return usageError(QString("unknown format '%1'").arg(formatName));
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) return usageError("more than one FILE given");

  brx1::TelemetryTables tables;
  brx1::InitChannels(tables);
  const brx1::RecordWriter writer(format, tables.ChannelTable);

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
  const std::string error = DecodeStream(fd, name, writer);
  if (fd != STDIN_FILENO) ::close(fd);
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    return kInputError;
  }
  return kOk;
}
