// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// How the input box shows the session's bytes, character for character, so that a place in the
// box is a place in the bytes and an edit of the box is an edit of the bytes.
//
// The box's document would change some characters as they go in (it makes a line of its own at
// U+2029 and at its frame marks U+FDD0 and U+FDD1), and the bytes may hold what is no UTF-8 at
// all. The scanner reads the bytes as they are, so the box shows:
//   - every line end (CR, LF or CR LF, as the scanner takes them) as one line end;
//   - each byte that begins no well-formed UTF-8 sequence as U+FFFD, as the scanner counts it;
//   - U+2029, U+FDD0 and U+FDD1 as U+FFFD, which the document keeps in its line;
//   - everything else as it is (a no-break space, U+2028).
// A character is then one UTF-16 unit of the box (two above U+FFFF) and one line end one line.
//
// Plain Qt Core, so that a fuzzer takes it without the widgets.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <vector>

namespace brx1::ui {

// What the box shows of `bytes`.
QString DisplayText(QByteArrayView bytes);

// The bytes that `units` UTF-16 units of DisplayText cover, from byte `from` (which starts a
// character) on; fewer units than asked for at the end of the bytes.
qsizetype BytesOfUnits(QByteArrayView bytes, qsizetype from, qsizetype units);

// Appends `base` plus the offset after every line end of `bytes` to `starts`: where the lines
// after them start. A CR at the very end counts as a line end of its own.
void AppendLineStarts(QByteArrayView bytes, qsizetype base, std::vector<qsizetype>& starts);

}  // namespace brx1::ui
