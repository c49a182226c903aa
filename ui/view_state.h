// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The View menu's choices, kept from one run to the next in the window's state file (beside its
// size and place, ui/window_state.h): conf.ini is the user's to write, and the program never
// rewrites it behind the user's back.
#pragma once

#include <QString>
#include <optional>

#include "ui/chart_view.h"

namespace brx1::ui {

// The time axis the file remembers; none when the file or its key is missing or unreadable.
std::optional<TimeAxis> ReadTimeAxis(const QString& file);
// Remembers the time axis in the file, made with its folder when missing; whether it was written.
bool WriteTimeAxis(const QString& file, TimeAxis axis);

}  // namespace brx1::ui
