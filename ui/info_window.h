// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The about window: the program's name, rights line, maker's tag, icon, version and addresses,
// and where the program reads its settings and writes its screenshots.
// Its labels carry the objectNames of the window's first layout ("Label2" is the version line);
// tests find them by these.
#pragma once

#include <QString>
#include <QWidget>

namespace brx1::ui {

inline constexpr const char* kProgramName = "BRELYX-1 CW Telemetry Decoder";
inline constexpr const char* kMakerTag = "bxdec";
// "Version 1.0    (26 March 2014)": the release's version and date, four blanks between them.
QString VersionLine();

// Where this run of the program keeps its files, for the window to tell the user.
struct ProgramPlaces {
  QString settingsFile;     // the conf.ini it reads (which may not exist: then the defaults hold)
  QString screenshotStart;  // what every screenshot's file name starts with
};

class Info : public QWidget {
  Q_OBJECT
 public:
  explicit Info(const ProgramPlaces& places = {}, QWidget* parent = nullptr);
};

}  // namespace brx1::ui
