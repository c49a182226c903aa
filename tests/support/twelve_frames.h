// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Twelve beacon lines of one pass, as a Morse decoder prints them, one minute apart. Battery
// voltage, current and temperature drift from line to line; the mode changes from "safe hold
// nominal" (3) to "housekeeping" (6) at the seventh line; the reboot counter steps every four.
#pragma once

inline constexpr const char* kTwelveFrames =
    "12:34 UTC BRX1 43 C8 30 70 50 1030 0186A0 70 00\n"
    "12:35 UTC BRX1 43 C9 33 75 51 1040 0186BE 71 00\n"
    "12:36 UTC BRX1 43 CA 36 7A 52 1030 0186DC 72 00\n"
    "12:37 UTC BRX1 43 CB 39 7F 53 1040 0186FA 73 00\n"
    "12:38 UTC BRX1 43 CC 3C 84 54 1130 018718 74 00\n"
    "12:39 UTC BRX1 43 CD 3F 89 55 1140 018736 75 00\n"
    "12:40 UTC BRX1 46 CE 42 8E 56 1130 018754 76 00\n"
    "12:41 UTC BRX1 46 CF 45 93 57 1140 018772 77 00\n"
    "12:42 UTC BRX1 46 D0 48 98 58 1230 018790 78 00\n"
    "12:43 UTC BRX1 46 D1 4B 9D 59 1240 0187AE 79 00\n"
    "12:44 UTC BRX1 46 D2 4E A2 5A 1230 0187CC 7A 00\n"
    "12:45 UTC BRX1 46 D3 51 A7 5B 1240 0187EA 7B 00\n";
