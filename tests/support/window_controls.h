// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The windows' controls as the tests reach them: by the objectNames the windows give them, never
// by members. A control that is missing stops the test with its name.
#pragma once

#include <qcustomplot.h>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include "ui/input_box.h"

namespace brx1::testing {

template <class Control>
Control* FindControl(const QObject& window, const QString& name) {
  auto* control = window.findChild<Control*>(name);
  if (control == nullptr) qFatal("no control named %s", qPrintable(name));
  return control;
}

// The main window's controls.
class Form1Controls {
 public:
  explicit Form1Controls(const QObject& window) : window_(window) {}

  brx1::ui::InputBox* input() const { return find<brx1::ui::InputBox>("Text8"); }
  QGroupBox* telemetryPanel() const { return find<QGroupBox>("Frame2"); }
  QRadioButton* option(int channel) const { return find<QRadioButton>(row("Option1", channel)); }
  QLineEdit* valueBox(int channel) const { return find<QLineEdit>(row("Text1", channel)); }
  QLabel* unitLabel(int channel) const { return find<QLabel>(row("Label2", channel)); }
  QGroupBox* chartFrame() const { return find<QGroupBox>("Frame1"); }
  QCustomPlot* chart() const { return find<QCustomPlot>("MSChart1"); }
  QPushButton* screenshotButton() const { return find<QPushButton>("Command1"); }
  QLabel* statusLine() const { return find<QLabel>("Label1"); }
  QLineEdit* counter() const { return find<QLineEdit>("Text2"); }
  QScrollBar* selector() const { return find<QScrollBar>("HScroll1"); }
  QLabel* captureBuffer() const { return find<QLabel>("Picture2"); }
  QMenu* fileMenu() const { return find<QMenu>("MnuFile"); }
  QAction* exitAction() const { return find<QAction>("MenuFileExit"); }
  QAction* infoAction() const { return find<QAction>("MnuInfo"); }

  // The controls of a channel row are named as arrays: "Text1_4".
  static QString row(const char* array, int channel) {
    return QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(channel);
  }

 private:
  template <class Control>
  Control* find(const QString& name) const {
    return FindControl<Control>(window_, name);
  }

  const QObject& window_;
};

}  // namespace brx1::testing
