// The about window: the program's name, rights line, maker's tag, icon, version and addresses.
// Its labels carry the objectNames of the window's first layout ("Label2" is the version line);
// tests find them by these.
#pragma once

#include <QWidget>

namespace brx1::ui {

inline constexpr const char* kProgramName = "BRELYX-1 CW Telemetry Decoder";
inline constexpr const char* kMakerTag = "bxdec";
// "Version 1.0    (26 March 2014)": the release's version and date, four blanks between them.
QString VersionLine();

class Info : public QWidget {
  Q_OBJECT
 public:
  explicit Info(QWidget* parent = nullptr);
};

}  // namespace brx1::ui
