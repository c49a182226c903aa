// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The bottom row of the main window: the screenshot button "S" (Command1), the status line
// (Label1), the frame counter "#3 / 12" (Text2) with the frame's full time as its tool tip, and the
// frame selector (HScroll1).
//
// The status line shows one message at a time. A message that names a path and does not fit is
// shortened in the middle of the path, so that the start of the path, the file's name and the
// words after it stay readable; the whole message is then the tool tip.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace brx1::ui {

class StatusBar : public QWidget {
  Q_OBJECT
 public:
  explicit StatusBar(QWidget* parent = nullptr);

  QPushButton* screenshotButton() const { return screenshotButton_; }
  QScrollBar* selector() const { return selector_; }

  // Shows `text`, which may name `path`.
  void showStatus(const QString& text, const QString& path = {});
  // What the status line shows, the path in it, and how many texts it has shown so far: a later
  // count means newer news.
  const QString& text() const { return statusText_; }
  const QString& path() const { return statusPath_; }
  int writes() const { return writes_; }
  // Ends what the status line shows with a link; clicking it emits linkActivated(href).
  void addLink(const QString& href, const QString& text);
  // "#<selector's position> / <frameCount>"; the counter is as wide as its text and the status
  // line has the room up to it.
  void writeCounter(int frameCount);
  // The counter's tool tip for frame n, asked for as the tip is about to show, so that a refresh
  // does not work out every frame's time for a tip that nobody may look at.
  void setFrameTip(std::function<QString(int frame)> tip) { frameTip_ = std::move(tip); }

 signals:
  void screenshotRequested();
  // The selector moved to `position` (by the user, or by a change of its range).
  void frameSelected(int position);
  // A link the status line offered was clicked.
  void linkActivated(const QString& href);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Places the controls: "S" at the left, the counter and the selector at the right end, the
  // status line between them.
  void layOut();
  void layOutStatusAndCounter();
  void followDesktopColours();

  QPushButton* screenshotButton_ = nullptr;
  QLabel* statusLine_ = nullptr;
  QLineEdit* counter_ = nullptr;
  QScrollBar* selector_ = nullptr;
  std::function<QString(int frame)> frameTip_;
  QString statusText_;  // the status line's whole text ...
  QString statusPath_;  // ... and the path in it
  QString offer_;       // the link the status line offers, if any
  int writes_ = 0;      // showStatus() calls with a new text so far
};

}  // namespace brx1::ui
