// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Whether the window has somewhere to appear. Without a display Qt would abort (exit 134) and
// advise reinstalling the program; brx1-decoder says instead what is missing and exits 1.
#pragma once

#include <optional>
#include <string>

namespace brx1::ui {

// The one-line reason why no window can be shown, or nothing when one can (as far as the
// environment tells). `platform` is the -platform argument when one was given; otherwise
// QT_QPA_PLATFORM decides, and without it DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) must be set.
// A platform that needs no display (offscreen, minimal, vnc, eglfs, linuxfb) always passes.
std::optional<std::string> MissingDisplay(const std::optional<std::string>& platform);

// While alive, a fatal message from Qt (a display that is named but cannot be opened, say)
// ends the program with status 1 and one line naming the display settings, instead of an abort.
// Meant for the making of the application object only.
class DisplayFailureExit {
 public:
  explicit DisplayFailureExit(const char* program);
  ~DisplayFailureExit();
  DisplayFailureExit(const DisplayFailureExit&) = delete;
  DisplayFailureExit& operator=(const DisplayFailureExit&) = delete;
};

}  // namespace brx1::ui
