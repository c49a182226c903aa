// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The frames of the last parse as records, written by the record writer that brx1-decode uses:
// for Save frames (all of them) and Copy frame (the one on show).
#pragma once

#include <QString>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"
#include "decode/frame_times.h"
#include "decode/telemetry_tables.h"
#include "present/record_format.h"

namespace brx1::ui {

// The format a file name asks for by its extension: .csv, .jsonl, .txt; CSV for any other.
RecordFormat RecordFormatForFile(const QString& path);

// How the records are written beyond their format.
struct RecordOptions {
  bool withHeader = false;  // the format's header first
  bool withFlags = false;   // the pass scan's flags (as brx1-decode --scan pass writes them)
  // The full time of every frame of the parse (index 0 is frame 1), when the pass date is known;
  // empty: only frames with a decoder time show theirs.
  std::span<const std::optional<UtcTime>> fullTimes = {};
};

// The records of frames first to last (slots of the frame table) with their numbers.
std::string FrameRecords(const TelemetryTables& tables, RecordFormat format, int first, int last,
                         const RecordOptions& options);

// Writes `records` to the file at `path`, replacing it whole or not at all. The error reads
// "<path> cannot be written: <reason>.".
Result<> SaveRecordsFile(const QString& path, std::string_view records);

}  // namespace brx1::ui
