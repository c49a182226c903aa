// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// When a recording started, and the log line a beacon heard in it becomes.
//
// A beacon decoded from audio goes on as the line a Morse decoder would have printed for it,
// "12:34 UTC BRX1 43CC40805A12300186A07F00", so that everything downstream takes it like any
// other text. Its time is the recording's start plus the beacon's offset, in UTC; the start comes
// from the user, from the file's own metadata, or from a file name that carries it, as ground
// station networks name their observation audio ("..._2026-12-13T12-34-56.ogg").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "audio/beacon_decoder.h"

namespace brx1 {

// Reads a UTC date and time: "2026-12-13T12:34:56Z", "2026-12-13 12:34:56", "2026-12-13T12:34",
// with an optional "Z" or " UTC" at the end. Seconds since 1970; nothing for any other text or a
// date or time that does not exist.
std::optional<std::int64_t> ParseUtcTime(std::string_view text);

// The start time that a file name carries as "YYYY-MM-DDTHH-MM-SS" (the last such, in the name's
// last path component), in UTC.
std::optional<std::int64_t> TimeFromFileName(std::string_view path);

// The log line of a beacon: "HH:MM UTC BRX1 <payload>" when the recording's start is known,
// "BRX1 <payload>" otherwise.
std::string BeaconLogLine(const AudioBeacon& beacon, std::optional<std::int64_t> recordingStart);

}  // namespace brx1
