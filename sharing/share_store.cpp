// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "sharing/share_store.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <charconv>
#include <utility>

namespace brx1 {
namespace {

// How long a change waits for another program's change to finish before going ahead anyway:
// the files' changes take milliseconds, so a lock held longer belongs to a program that hangs.
constexpr int kLockWaitMs = 5000;

// A decimal number written exactly as std::to_chars would write it (no sign, no leading zero).
template <class Number>
std::optional<Number> CanonicalNumber(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || text[0] == '-' ||
      (text.size() > 1 && text[0] == '0'))
    return std::nullopt;
  return value;
}

std::optional<UtcTime> ParseIsoUtcMillis(std::string_view text) {
  // "2026-12-13T12:34:00.000Z"
  if (text.size() != 24 || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      text.substr(19) != ".000Z")
    return std::nullopt;
  const std::optional<UtcDate> date = ParseUtcDate(text.substr(0, 10));
  int parts[3];
  for (int i = 0; i < 3; ++i) {
    const std::string_view digits = text.substr(11 + 3 * static_cast<std::size_t>(i), 2);
    if (digits[0] < '0' || digits[0] > '9' || digits[1] < '0' || digits[1] > '9')
      return std::nullopt;
    parts[i] = (digits[0] - '0') * 10 + (digits[1] - '0');
  }
  if (!date || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  return UtcTime(*date) + std::chrono::hours(parts[0]) + std::chrono::minutes(parts[1]) +
         std::chrono::seconds(parts[2]);
}

bool IsPayload(std::string_view text) {
  return text.size() == 24 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
         });
}

// The line's fields at single blanks; the last field takes the rest of the line.
std::vector<std::string_view> Fields(std::string_view line, std::size_t count) {
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < count) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return {};
    fields.push_back(line.substr(0, blank));
    line.remove_prefix(blank + 1);
  }
  fields.push_back(line);
  return fields;
}

std::optional<ShareKey> KeyOf(const std::vector<std::string_view>& fields) {
  std::string text(fields[0]);
  text.append(" ").append(fields[1]).append(" ").append(fields[2]);
  return ParseShareKey(text);
}

// Calls `take` with every line of `text` that ends in a line feed.
template <class Take>
void ForEachLine(QByteArrayView text, Take&& take) {
  for (qsizetype end; (end = text.indexOf('\n')) >= 0; text = text.sliced(end + 1))
    take(std::string_view(text.data(), static_cast<std::size_t>(end)));
}

// A URL as the queue writes it: encoded, http or https, and reading back to the same bytes.
std::optional<QUrl> CanonicalUrl(std::string_view text) {
  const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
  const QUrl url = QUrl::fromEncoded(bytes, QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") ||
      url.toEncoded() != bytes)
    return std::nullopt;
  return url;
}

// A form body as MakeSidsRequest writes it: printable ASCII without blanks.
bool IsFormBody(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// The file lock every change takes. A lock that cannot be had in time is given up on, and the
// change goes ahead: losing a frame would be worse than the rare clash.
class FilesLock {
 public:
  explicit FilesLock(const QString& folder) : lock_(folder + QStringLiteral("/files.lock")) {
    lock_.tryLock(kLockWaitMs);
  }

 private:
  QLockFile lock_;
};

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

std::string ShareKeyText(const ShareKey& key) {
  return std::to_string(key.noradId) + ' ' + IsoUtcMillis(key.time) + ' ' + key.payload;
}

std::optional<ShareKey> ParseShareKey(std::string_view text) {
  const std::vector<std::string_view> fields = Fields(text, 3);
  if (fields.size() != 3) return std::nullopt;
  const std::optional<int> norad = CanonicalNumber<int>(fields[0]);
  const std::optional<UtcTime> time = ParseIsoUtcMillis(fields[1]);
  if (!norad || *norad <= 0 || !time || !IsPayload(fields[2])) return std::nullopt;
  return ShareKey{*norad, *time, std::string(fields[2])};
}

QByteArray FormatQueue(std::span<const QueuedFrame> frames) {
  QByteArray text;
  for (const QueuedFrame& frame : frames) {
    text.append(ShareKeyText(frame.key))
        .append(' ')
        .append(QByteArray::number(frame.claimedUntilMs))
        .append(' ')
        .append(frame.request.url.toEncoded())
        .append(' ')
        .append(frame.request.body)
        .append('\n');
  }
  return text;
}

std::vector<QueuedFrame> ParseQueue(QByteArrayView text) {
  std::vector<QueuedFrame> frames;
  ForEachLine(text, [&](std::string_view line) {
    const std::vector<std::string_view> fields = Fields(line, 6);
    if (fields.size() != 6) return;
    const std::optional<ShareKey> key = KeyOf(fields);
    const std::optional<std::int64_t> claimed = CanonicalNumber<std::int64_t>(fields[3]);
    const std::optional<QUrl> url = CanonicalUrl(fields[4]);
    if (!key || !claimed || !url || !IsFormBody(fields[5])) return;
    frames.push_back(
        {*key,
         {*url, QByteArray(fields[5].data(), static_cast<qsizetype>(fields[5].size()))},
         *claimed});
  });
  return frames;
}

QByteArray FormatRejected(std::span<const RejectedFrame> frames) {
  QByteArray text;
  for (const RejectedFrame& frame : frames) {
    text.append(ShareKeyText(frame.key))
        .append(' ')
        .append(QByteArray::number(frame.rejectedAtMs))
        .append(' ')
        .append(QByteArray::number(frame.status))
        .append(' ')
        .append(frame.reason.toUtf8().toPercentEncoding())
        .append('\n');
  }
  return text;
}

std::vector<RejectedFrame> ParseRejected(QByteArrayView text) {
  std::vector<RejectedFrame> frames;
  ForEachLine(text, [&](std::string_view line) {
    const std::vector<std::string_view> fields = Fields(line, 6);
    if (fields.size() != 6) return;
    const std::optional<ShareKey> key = KeyOf(fields);
    const std::optional<std::int64_t> at = CanonicalNumber<std::int64_t>(fields[3]);
    const std::optional<int> status = CanonicalNumber<int>(fields[4]);
    const QByteArray encoded(fields[5].data(), static_cast<qsizetype>(fields[5].size()));
    const QString reason = QString::fromUtf8(QByteArray::fromPercentEncoding(encoded));
    // Only what FormatRejected writes: the reason must encode back to the same bytes.
    if (!key || !at || !status || reason.toUtf8().toPercentEncoding() != encoded) return;
    frames.push_back({*key, *at, *status, reason});
  });
  return frames;
}

QString DefaultShareFolder() {
  // By name, not the application's own data folder, so that both programs share it.
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/brx1-decoder");
}

ShareStore::ShareStore(QString folder)
    : folder_(std::move(folder)), keeperLock_(folder_ + QStringLiteral("/keeper.lock")) {
  QDir().mkpath(folder_);
  // The role is held for the program's life: only a lock of a program that ended goes stale.
  keeperLock_.setStaleLockTime(0);
}

QString ShareStore::path(const char* name) const {
  return folder_ + u'/' + QLatin1StringView(name);
}

void ShareStore::readNewSent(std::unordered_set<std::string>& sent) {
  QFile file(path("sent.txt"));
  if (!file.open(QIODevice::ReadOnly)) return;
  if (file.size() < sentReadUpTo_) sentReadUpTo_ = 0;  // replaced by hand: read it again
  if (!file.seek(sentReadUpTo_)) return;
  const QByteArray text = file.readAll();
  // Only whole lines: a line being written now is read next time.
  const qsizetype whole = text.lastIndexOf('\n') + 1;
  ForEachLine(QByteArrayView(text).first(whole), [&](std::string_view line) {
    if (ParseShareKey(line)) sent.emplace(line);
  });
  sentReadUpTo_ += whole;
}

std::vector<QueuedFrame> ShareStore::readQueue() const {
  return ParseQueue(ReadFile(path("queue.txt")));
}

std::vector<RejectedFrame> ShareStore::readRejected() const {
  return ParseRejected(ReadFile(path("rejected.txt")));
}

QString ShareStore::replaceFile(const char* name, const QByteArray& contents) const {
  QSaveFile file(path(name));
  if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit())
    return QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
  return {};
}

QString ShareStore::updateQueue(std::span<const QueuedFrame> frames,
                                const std::unordered_set<std::string>& removals) {
  const FilesLock lock(folder_);
  std::unordered_set<std::string> replaced;
  for (const QueuedFrame& frame : frames) replaced.insert(ShareKeyText(frame.key));
  std::vector<QueuedFrame> queue = readQueue();
  std::erase_if(queue, [&](const QueuedFrame& frame) {
    const std::string key = ShareKeyText(frame.key);
    return removals.contains(key) || replaced.contains(key);
  });
  queue.insert(queue.end(), frames.begin(), frames.end());
  return replaceFile("queue.txt", FormatQueue(queue));
}

QString ShareStore::appendSent(const ShareKey& key) {
  const FilesLock lock(folder_);
  QFile file(path("sent.txt"));
  if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
    return QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
  QByteArray line = QByteArray::fromStdString(ShareKeyText(key)) + '\n';
  // A line cut short by a crash is closed first, so that it cannot spoil this one.
  char last = '\n';
  if (file.size() > 0 && file.seek(file.size() - 1)) file.getChar(&last);
  if (last != '\n') line.prepend('\n');
  if (file.write(line) != line.size() || !file.flush())
    return QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
  return {};
}

QString ShareStore::addRejected(const RejectedFrame& frame) {
  const FilesLock lock(folder_);
  std::vector<RejectedFrame> rejected = readRejected();
  rejected.push_back(frame);
  if (rejected.size() > kMaxRejected)
    rejected.erase(rejected.begin(), rejected.end() - static_cast<std::ptrdiff_t>(kMaxRejected));
  return replaceFile("rejected.txt", FormatRejected(rejected));
}

QString ShareStore::clearRejected() {
  const FilesLock lock(folder_);
  return replaceFile("rejected.txt", {});
}

bool ShareStore::tryToKeepQueue() {
  return keeperLock_.isLocked() || keeperLock_.tryLock(0);
}

}  // namespace brx1
