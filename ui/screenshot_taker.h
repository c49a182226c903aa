// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The screenshot button "S": the client area's picture, drawn into the hidden capture buffer, is
// saved as a bitmap under the image path of conf.ini and then converted to PNG by the converter
// beside the program. While the converter runs the button is disabled, so that two clicks never
// race on one file.
#pragma once

#include <QObject>
#include <QString>

#include "settings/settings.h"
#include "ui/dialogs.h"

class QLabel;
class QPushButton;
class QWidget;

namespace brx1 {
class ScreenshotConversion;
}  // namespace brx1

namespace brx1::ui {

class ScreenshotTaker : public QObject {
  Q_OBJECT
 public:
  // Pictures `clientArea` through `captureBuffer` (kept the client area's size by the window),
  // with the image path of `settings` and the converter and date of `surroundings`, both read
  // at each click; `button` waits while the converter runs. Messages go through `dialogs`.
  ScreenshotTaker(QWidget* clientArea, QLabel* captureBuffer, QPushButton* button,
                  const Settings& settings, const WindowSurroundings& surroundings,
                  Dialogs* dialogs, QWidget* window);

  void setDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }
  // The button's click.
  void capture();

 signals:
  // A text for the status line, and the path in it.
  void status(const QString& text, const QString& path = {});

 private:
  QWidget* clientArea_;
  QLabel* captureBuffer_;
  QPushButton* button_;
  const Settings& settings_;
  const WindowSurroundings& surroundings_;
  Dialogs* dialogs_;
  QWidget* window_;
  ScreenshotConversion* conversion_;
  QString convertingBitmap_;  // the bitmap the converter works on
};

}  // namespace brx1::ui
