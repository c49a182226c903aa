// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// What makes a shared frame itself: the satellite, the frame's full UTC time and its payload. A
// server that has accepted a frame with this key must never be sent it again; a different pass
// date gives a different key, and that is right.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "decode/frame_times.h"

namespace brx1 {

struct ShareKey {
  int noradId = 0;
  UtcTime time{};
  std::string payload;  // the 24 hexadecimal digits, upper case
  bool operator==(const ShareKey&) const = default;
};

// "99401 2026-12-13T12:34:00.000Z 43CC40805A12300186A07F00": the key as messages name it.
std::string ShareKeyText(const ShareKey& key);
// The key of such a text; none unless the text is exactly what ShareKeyText writes.
std::optional<ShareKey> ParseShareKey(std::string_view text);

// 24 hexadecimal digits in upper case.
bool IsSharedPayload(std::string_view text);

}  // namespace brx1
