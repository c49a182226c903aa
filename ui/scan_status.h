// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// What the status line says after a parse about the markers the scan did not take.
#pragma once

#include <QString>
#include <cstddef>

namespace brx1::ui {

// "8 markers, 6 frames: 2 lines rejected"; empty when no line was rejected.
QString RejectedLinesText(std::size_t markers, int frames, std::size_t rejectedLines);

// The line scan found no frame where the pass scan finds `passFrames`: "No frame in lines of one
// beacon each; the pass scan finds 3."
QString PassScanWouldFindText(std::size_t passFrames);

// The link's text that switches to the pass scan.
QString UsePassScanText();

}  // namespace brx1::ui
