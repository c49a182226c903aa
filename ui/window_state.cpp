// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/window_state.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>

namespace brx1::ui {
namespace {

// Qt's own record of a window's geometry: its normal place and size, the screen, maximised.
constexpr char kGeometryKey[] = "mainWindow/geometry";
// How much of a window must show on a screen for the user to grab its title and move it.
constexpr int kGrabbableSide = 64;

// Writes the window's geometry to the state file when it closes.
class StateKeeper : public QObject {
 public:
  StateKeeper(QWidget* window, QString stateFile)
      : QObject(window), window_(window), stateFile_(std::move(stateFile)) {
    window->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Close) {
      QSettings state(stateFile_, QSettings::IniFormat);
      state.setValue(kGeometryKey, window_->saveGeometry());
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* window_;
  QString stateFile_;
};

}  // namespace

QString DefaultWindowStateFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/brx1-decoder/window-state.ini");
}

QSize OpeningSize(const QSize& designed, const QSize& minimum, const QSize& available) {
  return designed.boundedTo(available).expandedTo(minimum);
}

QRect OnScreen(const QRect& frame, const QRect& available, int visible) {
  const QRect shown = frame.intersected(available);
  if (shown.width() >= std::min(visible, frame.width()) &&
      shown.height() >= std::min(visible, frame.height()))
    return frame;
  QRect moved(QPoint(0, 0), frame.size().boundedTo(available.size()));
  moved.moveCenter(available.center());
  return moved;
}

void ShowRemembered(QWidget* window, const QString& stateFile) {
  window->ensurePolished();
  const QSettings state(stateFile, QSettings::IniFormat);
  const QByteArray geometry = state.value(kGeometryKey).toByteArray();
  QScreen* screen =
      window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
  if (geometry.isEmpty() || !window->restoreGeometry(geometry)) {
    // The frame's margins are known once the window has been shown; until then they count as none.
    const QSize margins = window->frameGeometry().size() - window->geometry().size();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    window->resize(
        OpeningSize(window->sizeHint(), window->minimumSizeHint(), available.size() - margins));
    QRect frame = window->frameGeometry();
    frame.moveCenter(available.center());
    frame.moveTopLeft(
        QPoint(std::max(frame.left(), available.left()), std::max(frame.top(), available.top())));
    window->move(frame.topLeft());
  } else if (!window->isMaximized() && !window->isFullScreen()) {
    // A place that lies off every screen now (a screen was unplugged) is brought back.
    bool shows = false;
    for (const QScreen* each : QGuiApplication::screens())
      shows = shows || OnScreen(window->frameGeometry(), each->availableGeometry(),
                                kGrabbableSide) == window->frameGeometry();
    if (!shows && screen != nullptr) {
      const QRect frame =
          OnScreen(window->frameGeometry(), screen->availableGeometry(), kGrabbableSide);
      window->resize(frame.size() - (window->frameGeometry().size() - window->size()));
      window->move(frame.topLeft());
    }
  }
  new StateKeeper(window, stateFile);
  window->show();
  if (geometry.isEmpty() && screen != nullptr) {
    // Now that the frame's margins are known, the frame too must fit the screen.
    const QRect available = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (!available.contains(frame)) {
      const QSize margins = frame.size() - window->size();
      window->resize(window->size().boundedTo(available.size() - margins));
      QRect fitted = window->frameGeometry();
      fitted.moveLeft(std::max(std::min(fitted.left(), available.right() + 1 - fitted.width()),
                               available.left()));
      fitted.moveTop(std::max(std::min(fitted.top(), available.bottom() + 1 - fitted.height()),
                              available.top()));
      window->move(fitted.topLeft());
    }
  }
}

}  // namespace brx1::ui
