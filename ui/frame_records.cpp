#include "ui/frame_records.h"

#include <QFileInfo>

namespace brx1::ui {
namespace {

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
  const QString extension = QFileInfo(path).suffix();
  for (const FormatExtension& known : kFormatExtensions)
    if (extension.compare(QLatin1String(known.extension), Qt::CaseInsensitive) == 0)
      return known.format;
  return RecordFormat::Csv;
}

std::string FrameRecords(const TelemetryTables& tables, RecordFormat format, int first, int last,
                         bool withHeader) {
  const RecordWriter writer(format, tables.ChannelTable);
  std::string out;
  if (withHeader) writer.appendHeader(out);
  for (int n = first; n <= last; ++n) {
    const FrameView frame = tables.FrameTable[n];
    writer.appendFrame(out, RecordFrame{.number = static_cast<std::uint64_t>(n),
                                        .timeStamp = frame.TimeStamp(),
                                        .payload = frame.Payload(),
                                        .raw = frame.Raw(),
                                        .valid = frame.Valid()});
  }
  return out;
}

}  // namespace brx1::ui
