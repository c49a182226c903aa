// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// What the input box shows of a text with very long lines. The editor component lays out a whole
// line on every key, so a whole pass on one line of megabytes would freeze the window; the box
// shows such lines cut, with a note, while the session keeps every byte.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace brx1::ui {

// `all` with its lines longer than `limit` bytes cut at a character's start and followed by a
// note, into `shown`; false when no line is that long (`shown` is then left untouched). Without
// `shown`, only whether one is long. Lines end at CR, LF or CR LF.
bool CutLongLines(QByteArrayView all, qsizetype limit, QByteArray* shown);

// Whether a line of `all` is longer than `limit` bytes: CutLongLines(all, limit, nullptr), found
// sixteen bytes at a time, for a log about to be opened: 64 MiB of beacon lines in 12.6 ms of CPU
// time where its twin takes 26.7 ms (window_bench LongLineCheck, same run).
bool HoldsLongLine(QByteArrayView all, qsizetype limit);

}  // namespace brx1::ui
