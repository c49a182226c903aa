// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/log_input.h"

#include <QAction>
#include <QKeySequence>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <utility>

#include "input/log_follower.h"
#include "session/pass_session.h"
#include "ui/input_box.h"
#include "ui/log_loader.h"
#include "ui/status_bar.h"

namespace brx1::ui {
namespace {

constexpr char kLogFilters[] =
    QT_TRANSLATE_NOOP("brx1::ui::LogInput", "Decoder logs (*.txt *.log);;All files (*)");
// How long a follower's news stays before the status line says "Following" again.
constexpr int kFollowingAgainMilliseconds = 3000;

}  // namespace

LogInput::LogInput(PassSession& session, InputBox* inputBox, const StatusBar* statusBar,
                   Dialogs* dialogs, QWidget* window)
    : QObject(window),
      session_(session),
      inputBox_(inputBox),
      statusBar_(statusBar),
      dialogs_(dialogs),
      window_(window),
      openAction_(new QAction(tr("&Open log…"), this)),
      followAction_(new QAction(tr("&Follow log…"), this)),
      stopFollowingAction_(new QAction(tr("S&top following"), this)) {
  openAction_->setObjectName(QStringLiteral("MenuFileOpen"));
  openAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
  followAction_->setObjectName(QStringLiteral("MenuFileFollow"));
  stopFollowingAction_->setObjectName(QStringLiteral("MenuFileStopFollowing"));
  stopFollowingAction_->setEnabled(false);
  connect(openAction_, &QAction::triggered, this, [this] {
    const QString path = askLogFileName(tr("Open log"));
    if (!path.isEmpty()) openLog(path);
  });
  connect(followAction_, &QAction::triggered, this, [this] {
    const QString path = askLogFileName(tr("Follow log"));
    if (!path.isEmpty()) followLog(path);
  });
  connect(stopFollowingAction_, &QAction::triggered, this, &LogInput::stopFollowing);
  connect(&session_, &PassSession::liveEnded, this, [this](const std::optional<Error>& error) {
    const QString name = liveName_;
    endLive();
    emit status(!error ? tr("%1 ended").arg(name)
                       : tr("%1 failed: %2").arg(name, QString::fromStdString(error->reason)));
  });
  // A log opened is in memory once, in the box's document, until the document changes.
  connect(inputBox_, &InputBox::bytesAboutToChange, &session_, &PassSession::keepOwnText);
  loader_ = new LogLoader(window, {[this](const QString& title, const QString& text) {
                                     dialogs_->warn(window_, title, text);
                                   },
                                   [this](const QString& title, const QString& question) {
                                     return dialogs_->ask(window_, title, question);
                                   }});
}

LogInput::~LogInput() = default;

QString LogInput::askLogFileName(const QString& caption) {
  return dialogs_->openFileName(window_, caption, tr(kLogFilters));
}

bool LogInput::openLog(const QString& path) {
  std::optional<LoadedLog> log = loader_->load(path, tr("Open log"), session_.scanMode());
  if (!log) return false;
  endLive();
  logPath_ = path;
  adopt(std::move(*log));
  emit status(tr("%1 opened").arg(path), path);
  return true;
}

void LogInput::adopt(LoadedLog&& log) {
  // Both also clear the box's undo history.
  if (log.document.isNull()) {
    session_.adoptLoaded(std::move(log.bytes), std::move(log.parsed));
    inputBox_->showWhole();
    return;
  }
  // The box's document holds the log's bytes; the session reads them there until they change.
  const QByteArrayView shown = inputBox_->showDocument(std::move(log.document));
  session_.adoptLoaded(QByteArray::fromRawData(shown.data(), shown.size()), std::move(log.parsed));
  // Lines too long for the box: it shows them cut, and the session first takes the bytes it reads.
  if (log.linesTooLong) inputBox_->showWhole();
}

bool LogInput::followLog(const QString& path) {
  const QString title = tr("Follow log");
  // A log that the decoder has yet to write is waited for; what it holds once it is there is the
  // input.
  if (LogLoader::isMissing(path)) {
    endLive();
    logPath_ = path;
    session_.setText({});
    inputBox_->showWhole();
    startLive(Live::Log, path);
    session_.followLog(path, {}, {});
    connectFollower();
    emit status(tr("Waiting for %1 to appear").arg(path), path);
    return true;
  }
  std::optional<LoadedLog> log = loader_->load(path, title, session_.scanMode());
  if (!log) return false;
  endLive();
  logPath_ = path;
  const FileIdentity identity = log->identity;
  adopt(std::move(*log));
  startLive(Live::Log, path);
  session_.followLog(path, identity, session_.text());
  connectFollower();
  emit status(tr("Following %1").arg(path), path);
  return true;
}

void LogInput::connectFollower() {
  LogFollower* follower = session_.logFollower();
  connect(follower, &LogFollower::startedAnew, this, [this](LogFollower::StartReason reason) {
    // The box keeps what it shows, so nothing decoded is lost; the session starts the new text
    // on a line of its own.
    emit status(QString::fromUtf8(StartedAnewText(reason)).arg(liveName_), liveName_);
    returnToFollowingSoon();
  });
  connect(follower, &LogFollower::unavailable, this, [this](const Error& error) {
    emit status(error.kind == Error::Kind::Missing
                    ? tr("%1 is gone: waiting for it to come back").arg(liveName_)
                    : tr("%1 cannot be read (%2): waiting for it")
                          .arg(liveName_, QString::fromStdString(error.reason)),
                liveName_);
  });
}

void LogInput::returnToFollowingSoon() {
  const int writes = statusBar_->writes();
  QTimer::singleShot(kFollowingAgainMilliseconds, this, [this, writes] {
    // Unless something newer was said, or the following ended.
    if (statusBar_->writes() == writes && live_ == Live::Log)
      emit status(tr("Following %1").arg(liveName_), liveName_);
  });
}

void LogInput::followStream(int fd, const QString& name) {
  endLive();
  startLive(Live::Stream, name);
  session_.followStream(fd);
  emit status(tr("Reading %1").arg(name));
}

void LogInput::startLive(Live live, const QString& name) {
  live_ = live;
  liveName_ = name;
  stopFollowingAction_->setEnabled(true);
}

void LogInput::endLive() {
  if (live_ == Live::None) return;
  session_.stopLive();
  live_ = Live::None;
  stopFollowingAction_->setEnabled(false);
}

void LogInput::stopFollowing() {
  if (live_ == Live::None) return;
  const QString name = liveName_;
  const bool file = live_ == Live::Log;
  endLive();
  emit status(file ? tr("Stopped following %1").arg(name) : tr("Stopped reading %1").arg(name),
              file ? name : QString());
}

}  // namespace brx1::ui
