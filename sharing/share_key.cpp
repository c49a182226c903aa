// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "sharing/share_key.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace brx1 {
namespace {

// Accepts only the exact 24-character form, with milliseconds always ".000", because the key keeps
// whole seconds and ParseShareKey must refuse anything that would not round-trip.
std::optional<UtcTime> ParseIsoUtcMillis(std::string_view text) {
  // "2026-12-13T12:34:00.000Z"
  if (text.size() != 24 || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      text.substr(19) != ".000Z")
    return std::nullopt;
  // The date is parsed here but checked only after the time digits, so a bad date or a bad time
  // both give none.
  const std::optional<UtcDate> date = ParseUtcDate(text.substr(0, 10));
  int parts[3];
  for (int i = 0; i < 3; ++i) {
    // i = 0, 1, 2 reads the two digits at offsets 11, 14 and 17: "12:34:00" gives hours 12,
    // minutes 34, seconds 0.
    const std::string_view digits = text.substr(11 + 3 * static_cast<std::size_t>(i), 2);
    if (digits[0] < '0' || digits[0] > '9' || digits[1] < '0' || digits[1] > '9')
      return std::nullopt;
    parts[i] = (digits[0] - '0') * 10 + (digits[1] - '0');
  }
  // Seconds stop at 59, so a leap second (60) is refused.
  if (!date || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  return UtcTime(*date) + std::chrono::hours(parts[0]) + std::chrono::minutes(parts[1]) +
         std::chrono::seconds(parts[2]);
}

}  // namespace

// Lower-case digits are refused, so a payload has one spelling only and the store's uniqueness on
// it cannot be bypassed by case.
bool IsSharedPayload(std::string_view text) {
  return text.size() == 24 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
         });
}

std::string ShareKeyText(const ShareKey& key) {
  return std::to_string(key.noradId) + ' ' + IsoUtcMillis(key.time) + ' ' + key.payload;
}

std::optional<ShareKey> ParseShareKey(std::string_view text) {
  const std::size_t first = text.find(' ');
  // With no first space, npos is carried into `second`, so the one check below covers both missing
  // spaces.
  const std::size_t second = first == std::string_view::npos ? first : text.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view norad = text.substr(0, first);
  int number = 0;
  const auto [end, error] = std::from_chars(norad.data(), norad.data() + norad.size(), number);
  // Digits exactly as to_chars writes them: no sign, no leading zero.
  if (norad.empty() || error != std::errc() || end != norad.data() + norad.size() ||
      norad[0] == '0' || norad[0] == '-' || number <= 0)
    return std::nullopt;
  // The text between the two spaces; a third space would fall into the payload and fail there,
  // since a space is not a hex digit.
  const std::optional<UtcTime> time = ParseIsoUtcMillis(text.substr(first + 1, second - first - 1));
  const std::string_view payload = text.substr(second + 1);
  if (!time || !IsSharedPayload(payload)) return std::nullopt;
  return ShareKey{number, *time, std::string(payload)};
}

}  // namespace brx1
