// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "sharing/sids_request.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "brx1_version.h"

namespace brx1 {

QByteArray SidsFrameHex(std::string_view payload) {
  // The payload follows the literal marker, and the whole ASCII text becomes hexadecimal, so
  // "BRX1" alone gives "42525831".
  const QByteArray onAir = QByteArray("BRX1") + QByteArray(payload.data(), payload.size());
  return onAir.toHex().toUpper();
}

QByteArray SidsDegrees(double degrees, char positive, char negative) {
  // Rounded first, so that the letter agrees with the digits: -0.001 is "0.00" north or east.
  const double hundredths = std::round(degrees * 100);
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, std::abs(hundredths) / 100,
                                          std::chars_format::fixed, 2);
  // If to_chars fails, the digits are empty but the letter is still appended.
  QByteArray result(text, error == std::errc() ? end - text : 0);
  result.append(hundredths < 0 ? negative : positive);
  return result;
}

QByteArray SidsUserAgent() {
  return QByteArray("brx1-decoder/") + kVersion;
}

SidsRequest MakeSidsRequest(const SharingStation& station, std::string_view payload, UtcTime time) {
  // The array's order is the order of the fields in the body.
  const std::pair<const char*, QByteArray> fields[] = {
      {"noradID", QByteArray::number(station.noradId)},
      {"source", station.callsign.toUtf8()},
      {"timestamp", QByteArray::fromStdString(IsoUtcMillis(time))},
      {"frame", SidsFrameHex(payload)},
      {"locator", "longLat"},
      {"longitude", SidsDegrees(station.longitude, 'E', 'W')},
      {"latitude", SidsDegrees(station.latitude, 'N', 'S')},
      {"version", kVersion},
  };
  SidsRequest request{station.serverUrl, {}};
  for (const auto& [name, value] : fields) {
    // The '&' goes only between fields: the body is empty only before the first field.
    if (!request.body.isEmpty()) request.body.append('&');
    // Everything but letters, digits and "-._~" is percent-encoded, "+" and "&" included, as a
    // form decoder needs.
    request.body.append(name).append('=').append(value.toPercentEncoding());
  }
  return request;
}

QString SidsRequestText(const SidsRequest& request) {
  // The first three values are substituted in one arg() call; the length and then the body follow
  // in separate calls.
  return QStringLiteral("POST %1\nContent-Type: %2\nUser-Agent: %3\nContent-Length: %4\n\n%5\n")
      .arg(request.url.toString(QUrl::FullyEncoded), QLatin1StringView(kSidsContentType),
           QString::fromLatin1(SidsUserAgent()))
      .arg(request.body.size())
      .arg(QString::fromLatin1(request.body));
}

}  // namespace brx1
