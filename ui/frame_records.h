// The frames of the last parse as records, written by the record writer that brx1-decode uses:
// for Save frames (all of them) and Copy frame (the one on show).
#pragma once

#include <QString>
#include <string>

#include "decode/telemetry_tables.h"
#include "present/record_format.h"

namespace brx1::ui {

// The format a file name asks for by its extension: .csv, .jsonl, .txt; CSV for any other.
RecordFormat RecordFormatForFile(const QString& path);

// The records of frames first to last (slots of the frame table) with their numbers, after the
// format's header when `withHeader`.
std::string FrameRecords(const TelemetryTables& tables, RecordFormat format, int first, int last,
                         bool withHeader);

}  // namespace brx1::ui
