// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The pass date and the beacon stamps on arbitrary text: the first ten bytes as a date against a
// plain calendar, the rest as five-byte stamps whose times must follow the stamps and roll over to
// the next day exactly when a stamp is more than twelve hours behind the last valid one.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "decode/frame_times.h"
#include "fuzz_check.h"

namespace {

bool AllDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return !text.empty();
}

int Number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

std::optional<int> ReferenceMinute(std::string_view stamp) {
  if (stamp.size() != 5 || stamp[2] != ':' || !AllDigits(stamp.substr(0, 2)) ||
      !AllDigits(stamp.substr(3)))
    return std::nullopt;
  const int hour = Number(stamp.substr(0, 2)), minute = Number(stamp.substr(3));
  if (hour > 23 || minute > 59) return std::nullopt;
  return hour * 60 + minute;
}

bool ReferenceDateValid(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !AllDigits(text.substr(0, 4)) ||
      !AllDigits(text.substr(5, 2)) || !AllDigits(text.substr(8, 2)))
    return false;
  const int year = Number(text.substr(0, 4)), month = Number(text.substr(5, 2));
  const int day = Number(text.substr(8, 2));
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int lengths[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month >= 1 && month <= 12 && day >= 1 && day <= lengths[month - 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace std::chrono;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view dateText = text.substr(0, std::min<std::size_t>(10, text.size()));
  const std::optional<brx1::UtcDate> date = brx1::ParseUtcDate(dateText);
  FUZZ_CHECK(date.has_value() == ReferenceDateValid(dateText));
  if (date) FUZZ_CHECK(brx1::IsoUtcMillis(sys_seconds(*date)).substr(0, 10) == dateText);

  const brx1::UtcDate passDate = date.value_or(brx1::UtcDate(year(2026) / 12 / 13));
  std::vector<brx1::FrameTimeSource> frames;
  for (std::size_t at = dateText.size(); at < text.size(); at += 5)
    frames.push_back({text.substr(at, 5)});
  const std::vector<std::optional<brx1::UtcTime>> times = brx1::FrameTimes(frames, passDate);
  FUZZ_CHECK(times.size() == frames.size());
  int day = 0;
  std::optional<int> last;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::optional<int> minute = ReferenceMinute(frames[i].timeStamp);
    FUZZ_CHECK(brx1::StampMinuteOfDay(frames[i].timeStamp) == minute);
    FUZZ_CHECK(times[i].has_value() == minute.has_value());
    if (!minute) continue;
    if (last && *last - *minute > 12 * 60) ++day;
    last = minute;
    FUZZ_CHECK(*times[i] == sys_seconds(passDate + days(day)) + minutes(*minute));
  }
  return 0;
}
