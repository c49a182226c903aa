// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include <gtest/gtest.h>

#include <chrono>

#include "brx1_version.h"
#include "sharing/sids_request.h"

namespace brx1 {
namespace {

using namespace std::chrono_literals;

// Checks three things for one station: the order of the form fields, the percent-encoding of each
// value, and the plain-text rendering of the whole request.
TEST(SidsRequest, FormFieldsInOrderAndPercentEncoded) {
  SharingStation station;
  station.serverUrl = QUrl("https://telemetry.example/api/telemetry/");
  station.noradId = 99401;
  // Every character a form decoder would misread: "/", blanks, "&", "+", "=" and UTF-8.
  station.callsign = QString::fromUtf8("PA3XYZ/P & Co+1=\xC3\xA9");
  station.latitude = 52.3731;
  station.longitude = -4.8922;
  // The frame field is expected in a different hex form from the string passed in, so this pins
  // the exact encoding.
  const SidsRequest request = MakeSidsRequest(station, "43CC40805A12300186A07F00",
                                              UtcTime(UtcDate(2026y / 12 / 13)) + 12h + 34min);
  EXPECT_EQ(request.url, station.serverUrl);
  EXPECT_EQ(request.body.toStdString(),
            std::string("noradID=99401"
                        "&source=PA3XYZ%2FP%20%26%20Co%2B1%3D%C3%A9"
                        "&timestamp=2026-12-13T12%3A34%3A00.000Z"
                        "&frame=42525831343343433430383035413132333030313836413037463030"
                        "&locator=longLat&longitude=4.89W&latitude=52.37N&version=") +
                kVersion);

  // Content-Length is computed from the body's size here, so any change to the body also changes
  // this expected header.
  EXPECT_EQ(SidsRequestText(request).toStdString(),
            "POST https://telemetry.example/api/telemetry/\n"
            "Content-Type: application/x-www-form-urlencoded\n"
            "User-Agent: brx1-decoder/" +
                std::string(kVersion) + "\nContent-Length: " + std::to_string(request.body.size()) +
                "\n\n" + request.body.toStdString() + "\n");
}

TEST(SidsRequest, DegreesWithHemisphere) {
  const struct {
    double degrees;
    const char* latitude;
    const char* longitude;
  } cases[] = {
      {52.3731, "52.37N", "52.37E"}, {-33.8688, "33.87S", "33.87W"}, {0, "0.00N", "0.00E"},
      {-0.004, "0.00N", "0.00E"},  // rounds to zero: no "W" before nothing
      {-0.006, "0.01S", "0.01W"},    {90, "90.00N", "90.00E"},       {-180, "180.00S", "180.00W"},
  };
  // Each row's degrees value is formatted with both letter pairs, so the sign picks the hemisphere
  // and the magnitude keeps two decimals.
  for (const auto& c : cases) {
    // On failure, gtest prints this value, which shows which row broke.
    SCOPED_TRACE(c.degrees);
    EXPECT_EQ(SidsDegrees(c.degrees, 'N', 'S').toStdString(), c.latitude);
    EXPECT_EQ(SidsDegrees(c.degrees, 'E', 'W').toStdString(), c.longitude);
  }
}

}  // namespace
}  // namespace brx1
