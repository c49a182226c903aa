// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// brx1-decoder: the window into which radio amateurs paste a Morse decoder's output of the
// BRELYX-1 beacon, to read its telemetry frame by frame and chart any channel over the pass. It
// also opens a decoder's log, and follows a decoder's output live from standard input.
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "brx1_version.h"
#include "decode/telemetry_tables.h"
#include "session/pass_session.h"
#include "ui/form1.h"
#include "ui/look.h"

namespace {

constexpr const char* kProgram = "brx1-decoder";
// The desktop entry's id, by which desktops match the window to its entry and icon.
constexpr const char* kDesktopFileName = "org.example.bxdec.Brx1Decoder";

enum ExitCode { kOk = 0, kUsageError = 2 };

struct Options {
  QCommandLineOption help;
  QCommandLineOption version;
};

Options Describe(QCommandLineParser& parser) {
  parser.setApplicationDescription(
      "Decodes and charts the BRELYX-1 CW beacon frames in a Morse decoder's output: pasted into "
      "the window, opened from a log, or read live from standard input.");
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  parser.addPositionalArgument(
      "FILE", "Log to open; \"-\" reads standard input as it arrives (decoder | brx1-decoder -).",
      "[FILE | -]");
  return {help, version};
}

// Help and version are answered before the window's application is made, so that they need no
// display. Qt's own options (-platform) are unknown to this first look and do not matter to it;
// --help-all, which lists them, waits for the application that knows them.
std::optional<int> AnswerWithoutWindow(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QCommandLineParser parser;
  const Options options = Describe(parser);
  parser.parse(arguments);
  const bool help = parser.isSet(options.help);
  if (!help && !parser.isSet(options.version)) return std::nullopt;
  const QCoreApplication core(argc, argv);  // the program's name in the help's usage line
  if (help)
    std::fputs(qPrintable(parser.helpText()), stdout);
  else
    std::printf("%s %s\n", kProgram, brx1::kVersion);
  return kOk;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const std::optional<int> answered = AnswerWithoutWindow(argc, argv)) return *answered;

  QApplication app(argc, argv);
  QCoreApplication::setApplicationVersion(brx1::kVersion);
  QGuiApplication::setDesktopFileName(kDesktopFileName);
  QCommandLineParser parser;
  Describe(parser);
  auto usageError = [&](const QString& message) {
    std::fprintf(stderr, "%s: %s\n%s", kProgram, qPrintable(message),
                 qPrintable(parser.helpText()));
    return kUsageError;
  };
  if (!parser.parse(QCoreApplication::arguments())) return usageError(parser.errorText());
  if (parser.isSet("help-all")) parser.process(app);  // prints the help with Qt's options, exits
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) return usageError("more than one FILE given");

  brx1::ui::ApplyApplicationLook(app);
  // The one channel and frame table of the run, the session that parses into it, and the window
  // that shows the session.
  brx1::TelemetryTables tables;
  brx1::PassSession session(tables);
  brx1::ui::Form1 window(session);
  window.showCentred();
  if (!files.isEmpty() && files.front() == "-") {
    window.followStream(STDIN_FILENO, "standard input");
  } else if (!files.isEmpty()) {
    // Loaded once the window is up: a log that cannot be loaded is explained over it.
    const QString path = files.front();
    QTimer::singleShot(0, &window, [&window, path] { window.openLog(path); });
  }
  return app.exec();
}
