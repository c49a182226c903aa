// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The session's incremental scan on any bytes cut into appends anywhere: after every append its
// frames (payloads, stamps, flags, decoder times) are those a whole parse of its text gives.
//
// Input: byte 0's low bit picks the scan (line, pass), bits 1 and 2 the number n of append sizes
// that follow (bytes 1 to n, used in turn, each plus one), bit 3 whether the first piece is
// loaded (a log opened) rather than appended; the rest is the text.
#include <QByteArray>
#include <algorithm>
#include <cstdint>

#include "../session/session_check.h"
#include "decode/beacon_scanner.h"
#include "fuzz_check.h"
#include "session/pass_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const brx1::ScanMode mode = (data[0] & 1) != 0 ? brx1::ScanMode::Pass : brx1::ScanMode::Line;
  const qsizetype sizeCount =
      std::min<qsizetype>((data[0] >> 1) & 3, static_cast<qsizetype>(size) - 1);
  const bool loadFirst = (data[0] & 8) != 0;
  const QByteArrayView all(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QByteArrayView sizes = all.sliced(1, sizeCount);
  const QByteArrayView text = all.sliced(1 + sizeCount);

  brx1::TelemetryTables tables;
  brx1::PassSession session(tables);
  session.setScanMode(mode);
  brx1::TelemetryTables wholeTables;
  qsizetype at = 0;
  for (qsizetype turn = 0; at < text.size(); ++turn) {
    const qsizetype piece =
        sizes.isEmpty() ? text.size() : 1 + static_cast<std::uint8_t>(sizes[turn % sizes.size()]);
    const QByteArrayView bytes = text.sliced(at, std::min(piece, text.size() - at));
    if (turn == 0 && loadFirst)
      session.setText(bytes.toByteArray());
    else
      session.appendLiveText(bytes);
    at += bytes.size();
    FUZZ_CHECK(session.text() == text.first(at));
    brx1::DecodeInputText(std::string_view(text.data(), static_cast<std::size_t>(at)), wholeTables,
                          mode);
    FUZZ_CHECK(brx1::testing::FramesOf(tables) == brx1::testing::FramesOf(wholeTables));
  }
  return 0;
}
