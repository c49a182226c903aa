// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/display_check.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace brx1::ui {
namespace {

// These texts are printed before the window's application exists, so no translation can have
// been loaded yet; they are marked for the translation template all the same, and translated
// where they are printed, as every other text of the window is.
constexpr const char* kWhatToSet =
    QT_TRANSLATE_NOOP("DisplayCheck",
                      "set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) to the display to use, or "
                      "QT_QPA_PLATFORM=offscreen to run without one");
constexpr const char* kCannotOpen = QT_TRANSLATE_NOOP(
    "DisplayCheck", "cannot open the display (DISPLAY='%1', WAYLAND_DISPLAY='%2'): %3");
constexpr const char* kNoDisplay =
    QT_TRANSLATE_NOOP("DisplayCheck", "no display to show the window on: %1");
constexpr const char* kNoDisplayForPlatform =
    QT_TRANSLATE_NOOP("DisplayCheck", "no display for the platform '%1': %2");

QString Translated(const char* text) {
  return QCoreApplication::translate("DisplayCheck", text);
}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Whether Qt's platform `name` (without its ":options") can start here.
bool PlatformAvailable(std::string_view name) {
  if (name == "xcb") return IsSet("DISPLAY");
  if (name.starts_with("wayland")) return IsSet("WAYLAND_DISPLAY");
  return true;  // offscreen, minimal, vnc, eglfs, linuxfb...: no display server needed
}

const char* failingProgram = nullptr;
QtMessageHandler previousHandler = nullptr;

void ExitOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (previousHandler) previousHandler(type, context, message);
    return;
  }
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const QString text =
      Translated(kCannotOpen)
          .arg(QString::fromLocal8Bit(display ? display : ""),
               QString::fromLocal8Bit(wayland ? wayland : ""), Translated(kWhatToSet));
  std::fprintf(stderr, "%s: %s\n", failingProgram, qPrintable(text));
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

std::optional<std::string> MissingDisplay(const std::optional<std::string>& platform) {
  const char* fromEnvironment = std::getenv("QT_QPA_PLATFORM");
  const std::string named = platform ? *platform : fromEnvironment ? fromEnvironment : "";
  std::string_view platforms = named;
  if (platforms.empty()) {
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) return std::nullopt;
    return Translated(kNoDisplay).arg(Translated(kWhatToSet)).toStdString();
  }
  // Qt tries a list such as "wayland;xcb" in order; one that can start is enough.
  while (!platforms.empty()) {
    const std::size_t end = std::min(platforms.find(';'), platforms.size());
    const std::string_view entry = platforms.substr(0, end);
    if (PlatformAvailable(entry.substr(0, entry.find(':')))) return std::nullopt;
    platforms.remove_prefix(std::min(end + 1, platforms.size()));
  }
  return Translated(kNoDisplayForPlatform)
      .arg(QString::fromStdString(named), Translated(kWhatToSet))
      .toStdString();
}

DisplayFailureExit::DisplayFailureExit(const char* program) {
  failingProgram = program;
  previousHandler = qInstallMessageHandler(ExitOnFatal);
}

DisplayFailureExit::~DisplayFailureExit() {
  qInstallMessageHandler(previousHandler);
  previousHandler = nullptr;
}

}  // namespace brx1::ui
