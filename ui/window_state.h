// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Where the main window opens, and what it remembers of the last run: its size, its place and
// whether it was maximised. They live in a state file of their own
// (~/.config/brx1-decoder/window-state.ini), apart from conf.ini, which is the user's to write.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace brx1::ui {

// The state file of the user's windows.
QString DefaultWindowStateFile();

// The size a window opens at when it remembers none: its designed size where that fits the
// screen's available area, otherwise as much of it as the available area holds, but never below
// the window's minimum.
QSize OpeningSize(const QSize& designed, const QSize& minimum, const QSize& available);

// A window's frame brought onto the screen area `available` when less than `visible` pixels of
// it across and down show there; it keeps its size where that fits.
QRect OnScreen(const QRect& frame, const QRect& available, int visible);

// Shows `window` as it was when it last closed, as the state file `stateFile` remembers it, and
// brought back onto a screen where that place lies off every screen; without a remembered state at
// its opening size, centred on its screen. From then on the window's size, place and maximised
// state are written to the file whenever it closes.
void ShowRemembered(QWidget* window, const QString& stateFile);

}  // namespace brx1::ui
