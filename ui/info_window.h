// The about window: the program's name, rights line, maker's tag, icon, version and addresses.
#pragma once

#include <QWidget>

class QGroupBox;
class QLabel;

namespace brx1::ui {

inline constexpr const char* kProgramName = "BRELYX-1 CW Telemetry Decoder";
inline constexpr const char* kMakerTag = "bxdec";
// "Version 1.0    (26 March 2014)": the release's version and date, four blanks between them.
QString VersionLine();

class Info : public QWidget {
  Q_OBJECT
 public:
  explicit Info(QWidget* parent = nullptr);

  QLabel* Label1;  // program name
  QLabel* Label3;  // rights line
  QLabel* Label8;  // maker's tag
  QLabel* Image1;  // program icon
  QGroupBox* Frame1;
  QLabel* Label2;  // version line, inside Frame1
  QLabel* Label6;  // "Homepage:"
  QLabel* Label4;  // web address
  QLabel* Label7;  // "e-mail:"
  QLabel* Label5;  // e-mail address
};

}  // namespace brx1::ui
