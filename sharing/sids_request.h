// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// One frame as a SiDS (Simple Downlink Share) request: an HTTP POST of a URL-encoded form to a
// telemetry server, one request per frame, no credentials.
//
//   noradID    the satellite's catalogue number
//   source     the station's callsign
//   timestamp  the frame's UTC time, ISO 8601 with milliseconds: 2026-12-13T12:34:00.000Z
//   frame      the frame's bytes in upper-case hexadecimal (see SidsFrameHex)
//   locator    "longLat": the station's place follows as longitude and latitude
//   longitude  degrees with E or W: 4.90E
//   latitude   degrees with N or S: 52.37N
//   version    this program's version
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <string_view>

#include "decode/frame_times.h"
#include "settings/settings.h"

namespace brx1 {

// The bytes a frame is shared as, in upper-case hexadecimal: the beacon as it went out on the
// air, the marker "BRX1" and the 24 payload digits, as ASCII characters ("BRX1 43CC..." gives
// "4252583134334343..."). Servers store what they are given and their decoders match on the
// marker, so the whole line is sent rather than the 12 bytes the payload digits stand for. A team
// that wants those bytes alone changes this function and nothing else.
QByteArray SidsFrameHex(std::string_view payload);

// Degrees with two decimals (about a kilometre: enough for the map, and no more of the station's
// place than that) and the hemisphere's letter: SidsDegrees(-4.9, 'E', 'W') is "4.90W". A value
// that rounds to zero takes the positive letter.
QByteArray SidsDegrees(double degrees, char positive, char negative);

struct SidsRequest {
  QUrl url;
  QByteArray body;  // the form, URL-encoded
};

inline constexpr const char* kSidsContentType = "application/x-www-form-urlencoded";

// The request that shares one frame of `station` received at `time`.
SidsRequest MakeSidsRequest(const SharingStation& station, std::string_view payload, UtcTime time);

// The User-Agent header every request carries, so that a server's operators can tell who sent
// what.
QByteArray SidsUserAgent();

// The request as text, for a dry run: the request line, the headers the program sets and the
// body.
//   POST https://db.satnogs.org/api/telemetry/
//   Content-Type: application/x-www-form-urlencoded
//   User-Agent: brx1-decoder/1.0
//   Content-Length: 190
//
//   noradID=99401&source=...
QString SidsRequestText(const SidsRequest& request);

}  // namespace brx1
