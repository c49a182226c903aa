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
#include "ui/display_check.h"
#include "ui/form1.h"
#include "ui/look.h"

namespace {

constexpr const char* kProgram = "brx1-decoder";
// The desktop entry's id, by which desktops match the window to its entry and icon.
constexpr const char* kDesktopFileName = "org.example.bxdec.Brx1Decoder";

enum ExitCode { kOk = 0, kNoDisplay = 1, kUsageError = 2 };

struct Options {
  QCommandLineOption help;
  QCommandLineOption version;
};

QString Translated(const char* text) {
  return QCoreApplication::translate("main", text);
}

Options Describe(QCommandLineParser& parser) {
  parser.setApplicationDescription(QCoreApplication::translate(
      "main",
      "Decodes and charts the BRELYX-1 CW beacon frames in a Morse decoder's output: pasted into "
      "the window, opened from a log, or read live from standard input."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  parser.addPositionalArgument(
      "FILE",
      QCoreApplication::translate(
          "main",
          "Log to open; \"-\" reads standard input as it arrives (decoder | brx1-decoder -)."),
      "[FILE | -]");
  return {help, version};
}

// Qt's own options, which the application object takes out of the arguments: the first look
// must not call them unknown. Those that take a value, then the switches.
constexpr const char* kQtValueOptions[] = {"platform",      "platformpluginpath",
                                           "platformtheme", "plugin",
                                           "qmljsdebugger", "qwindowgeometry",
                                           "qwindowicon",   "qwindowtitle",
                                           "session",       "display",
                                           "geometry",      "style",
                                           "stylesheet",    "name",
                                           "title"};
constexpr const char* kMoreThanOneFile = QT_TRANSLATE_NOOP("main", "more than one FILE given");

constexpr const char* kQtSwitches[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Everything that needs no window is settled before the window's application is made, so that
// it needs no display: help and version are answered, a wrong option is a usage error (exit 2),
// and only then does a missing display end the program (exit 1) instead of Qt's abort.
// --help-all, which lists Qt's options, waits for the application that knows them.
std::optional<int> AnswerWithoutWindow(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QCommandLineParser parser;
  const Options options = Describe(parser);
  // As Qt reads its own: "-platform offscreen" is one option, not the letters p, l, a...
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const char* name : kQtValueOptions) {
    QCommandLineOption option(name, {}, "value");
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  for (const char* name : kQtSwitches) {
    QCommandLineOption option(name);
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  const bool parsed = parser.parse(arguments);
  const bool help = parser.isSet(options.help);
  if (help || parser.isSet(options.version)) {
    const QCoreApplication core(argc, argv);  // the program's name in the help's usage line
    if (help)
      std::fputs(qPrintable(parser.helpText()), stdout);
    else
      std::printf("%s %s\n", kProgram, brx1::kVersion);
    return kOk;
  }
  if (!parsed || parser.positionalArguments().size() > 1) {
    const QCoreApplication core(argc, argv);
    std::fprintf(stderr, "%s: %s\n%s", kProgram,
                 qPrintable(parsed ? Translated(kMoreThanOneFile) : parser.errorText()),
                 qPrintable(parser.helpText()));
    return kUsageError;
  }
  if (parser.isSet("help-all")) return std::nullopt;
  std::optional<std::string> platform;
  if (parser.isSet("platform")) platform = parser.value("platform").toStdString();
  if (const std::optional<std::string> problem = brx1::ui::MissingDisplay(platform)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, problem->c_str());
    return kNoDisplay;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const std::optional<int> answered = AnswerWithoutWindow(argc, argv)) return *answered;

  std::optional<brx1::ui::DisplayFailureExit> failureExit(kProgram);
  QApplication app(argc, argv);
  failureExit.reset();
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
  if (files.size() > 1) return usageError(Translated(kMoreThanOneFile));

  brx1::ui::ApplyApplicationLook(app);
  // The one channel and frame table of the run, the session that parses into it, and the window
  // that shows the session.
  brx1::TelemetryTables tables;
  brx1::PassSession session(tables);
  brx1::ui::Form1 window(session);
  window.showCentred();
  if (!files.isEmpty() && files.front() == "-") {
    window.followStream(STDIN_FILENO, QCoreApplication::translate("main", "standard input"));
  } else if (!files.isEmpty()) {
    // Loaded once the window is up: a log that cannot be loaded is explained over it.
    const QString path = files.front();
    QTimer::singleShot(0, &window, [&window, path] { window.openLog(path); });
  }
  return app.exec();
}
