// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The pass date between the decoder's calendar (a UTC day) and the dialogs' QDate.
#pragma once

#include <QDate>
#include <chrono>

#include "decode/frame_times.h"

namespace brx1::ui {

inline QDate ToQDate(UtcDate date) {
  const std::chrono::year_month_day day(date);
  return QDate(static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
               static_cast<int>(static_cast<unsigned>(day.day())));
}

inline UtcDate ToUtcDate(const QDate& date) {
  return UtcDate(std::chrono::year(date.year()) /
                 std::chrono::month(static_cast<unsigned>(date.month())) /
                 std::chrono::day(static_cast<unsigned>(date.day())));
}

}  // namespace brx1::ui
