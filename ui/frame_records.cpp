// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/frame_records.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

namespace brx1::ui {
namespace {

// Each row maps an extension, matched without regard to case, to the format it selects;
// RecordFormatForFile checks the rows in this order.
struct FormatExtension {
  const char* extension;
  RecordFormat format;
};
constexpr FormatExtension kFormatExtensions[] = {
    {"csv", RecordFormat::Csv},
    {"jsonl", RecordFormat::JsonLines},
    {"txt", RecordFormat::Text},
};

}  // namespace

RecordFormat RecordFormatForFile(const QString& path) {
  // suffix() is the text after the last dot, so "pass.backup.JSONL" gives "JSONL", which matches
  // the jsonl row; a name with no dot gives an empty suffix, which matches no row.
  const QString extension = QFileInfo(path).suffix();
  for (const FormatExtension& known : kFormatExtensions)
    if (extension.compare(QLatin1String(known.extension), Qt::CaseInsensitive) == 0)
      return known.format;
  // Any extension not in the table, or none at all, falls back to CSV.
  return RecordFormat::Csv;
}

// Frames first through last are inclusive slots counted from 1; when first > last the result holds
// at most the header.
std::string FrameRecords(const TelemetryTables& tables, RecordFormat format, int first, int last,
                         const RecordOptions& options) {
  const RecordWriter writer(format, tables.ChannelTable, options.withFlags);
  std::string out;
  if (options.withHeader) writer.appendHeader(out);
  for (int n = first; n <= last; ++n) {
    const FrameView frame = tables.FrameTable[n];
    std::optional<std::int64_t> fullTime;
    // Frame n's full time sits at index n - 1. Inside the span, that entry alone decides, even
    // when it is empty. Past the span's end, or when the span is empty, the decoder's time is used
    // if the frame is flagged with one. For example, with three entries, frame 5 gives index 4,
    // which is not below 3, so it falls back.
    const auto index = static_cast<std::size_t>(n - 1);
    if (index < options.fullTimes.size()) {
      if (const std::optional<UtcTime>& time = options.fullTimes[index])
        fullTime = time->time_since_epoch().count();
    } else if (frame.Flags() & kDecoderTime) {
      fullTime = frame.DecoderTime();
    }
    writer.appendFrame(out, RecordFrame{.number = static_cast<std::uint64_t>(n),
                                        .timeStamp = frame.TimeStamp(),
                                        .payload = frame.Payload(),
                                        .raw = frame.Raw(),
                                        .valid = frame.Valid(),
                                        .flags = frame.Flags(),
                                        .fullTime = fullTime});
  }
  return out;
}

Result<> SaveRecordsFile(const QString& path, std::string_view records) {
  QSaveFile file(path);
  const auto size = static_cast<qint64>(records.size());
  // The && chain stops at the first step that fails, so a failed open or short write never commits
  // and the old file stays whole.
  if (file.open(QIODevice::WriteOnly) && file.write(records.data(), size) == size && file.commit())
    return {};
  // errorString() describes whichever step failed.
  const QString reason = file.errorString();
  return Error{Error::Kind::Unwritable,
               path.toStdString(),
               {},
               reason.toStdString(),
               QCoreApplication::translate("FrameRecords", "%1 cannot be written: %2.")
                   .arg(path, reason)
                   .toStdString()};
}

}  // namespace brx1::ui
