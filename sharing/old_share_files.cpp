// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "sharing/old_share_files.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace brx1 {
namespace {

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

// A URL as the queue wrote it: encoded, http or https, and reading back to the same bytes.
std::optional<QUrl> CanonicalUrl(std::string_view text) {
  const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
  const QUrl url = QUrl::fromEncoded(bytes, QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") ||
      url.host().isEmpty() || url.toEncoded() != bytes)
    return std::nullopt;
  return url;
}

// A form body as the request maker writes it: printable ASCII without blanks.
bool IsFormBody(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

}  // namespace

std::vector<OldQueuedFrame> ParseOldQueue(QByteArrayView text) {
  std::vector<OldQueuedFrame> frames;
  ForEachLine(text, [&](std::string_view line) {
    const std::vector<std::string_view> fields = Fields(line, 6);
    if (fields.size() != 6) return;
    const std::optional<ShareKey> key = KeyOf(fields);
    const std::optional<std::int64_t> claimed = CanonicalNumber<std::int64_t>(fields[3]);
    const std::optional<QUrl> url = CanonicalUrl(fields[4]);
    if (!key || !claimed || !url || !IsFormBody(fields[5])) return;
    frames.push_back(
        {*key, *url, QByteArray(fields[5].data(), static_cast<qsizetype>(fields[5].size()))});
  });
  return frames;
}

std::vector<ShareKey> ParseOldSent(QByteArrayView text) {
  std::vector<ShareKey> keys;
  ForEachLine(text, [&](std::string_view line) {
    if (std::optional<ShareKey> key = ParseShareKey(line)) keys.push_back(std::move(*key));
  });
  return keys;
}

std::vector<OldRejectedFrame> ParseOldRejected(QByteArrayView text) {
  std::vector<OldRejectedFrame> frames;
  ForEachLine(text, [&](std::string_view line) {
    const std::vector<std::string_view> fields = Fields(line, 6);
    if (fields.size() != 6) return;
    const std::optional<ShareKey> key = KeyOf(fields);
    const std::optional<std::int64_t> at = CanonicalNumber<std::int64_t>(fields[3]);
    const std::optional<int> status = CanonicalNumber<int>(fields[4]);
    const QByteArray encoded(fields[5].data(), static_cast<qsizetype>(fields[5].size()));
    if (!key || !at || !status) return;
    frames.push_back(
        {*key, *at, *status, QString::fromUtf8(QByteArray::fromPercentEncoding(encoded))});
  });
  return frames;
}

}  // namespace brx1
