// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// A server's words as this program shows them, on a terminal and in the window: a server is not
// to be trusted with the terminal (an ESC sequence can rewrite the screen or the title) nor with
// the status line's length.
#pragma once

#include <QString>
#include <QStringView>

namespace brx1 {

inline constexpr qsizetype kReasonShown = 200;

// `text` with control and format characters (C0, DEL, C1, bidirectional overrides and the like)
// written as \xHH or \uHHHH and backslashes doubled, cut to kReasonShown characters with "…" as the
// last of them when it was longer.
QString PrintableReason(QStringView text);

}  // namespace brx1
