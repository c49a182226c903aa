// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/display_check.h"

#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace brx1::ui {
namespace {

constexpr const char* kWhatToSet =
    "set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) to the display to use, or "
    "QT_QPA_PLATFORM=offscreen to run without one";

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
  std::fprintf(stderr, "%s: cannot open the display (DISPLAY='%s', WAYLAND_DISPLAY='%s'): %s\n",
               failingProgram, display ? display : "", wayland ? wayland : "", kWhatToSet);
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
    return std::string("no display to show the window on: ") + kWhatToSet;
  }
  // Qt tries a list such as "wayland;xcb" in order; one that can start is enough.
  while (!platforms.empty()) {
    const std::size_t end = std::min(platforms.find(';'), platforms.size());
    const std::string_view entry = platforms.substr(0, end);
    if (PlatformAvailable(entry.substr(0, entry.find(':')))) return std::nullopt;
    platforms.remove_prefix(std::min(end + 1, platforms.size()));
  }
  return "no display for the platform '" + named + "': " + kWhatToSet;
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
