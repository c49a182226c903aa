// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The frame selector: a horizontal scroll bar that also steps through the frames from the
// keyboard. Qt's scroll bars leave the arrow keys to whatever they scroll; this one is a control
// of its own, a tab stop whose keys move it as a slider's do.
#pragma once

#include <QScrollBar>

namespace brx1::ui {

class FrameSelector : public QScrollBar {
  Q_OBJECT
 public:
  explicit FrameSelector(QWidget* parent = nullptr);

 protected:
  // Left/Right and Up/Down step one frame, Page Up/Down one page, Home and End go to the first
  // and the last frame.
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace brx1::ui
