// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "cli/follow_log.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include "input/log_follower.h"

namespace brx1 {
namespace {

// How often the loop looks for a stop and lets sharing run (ReadContext::idle).
constexpr int kIdleMilliseconds = 100;

}  // namespace

Result<ReadEnd> FollowLog(const std::string& path, RecordStream& stream,
                          const ReadContext& context) {
  auto note = [&](const std::string& text) {
    if (context.note) context.note(text);
  };
  const QString name = QFile::decodeName(path.c_str());
  // Notes name the file as the user typed it, in quotes.
  auto said = [&](const char* text) {
    return QString::fromUtf8(text).arg(QStringLiteral("'%1'").arg(name)).toStdString();
  };
  const bool present = QFile::exists(name);
  if (!present) note("waiting for '" + path + "' to appear");

  QEventLoop loop;
  Result<ReadEnd> outcome = ReadEnd::Stopped;
  LogFollower follower;
  QObject::connect(&follower, &LogFollower::bytesArrived, &loop, [&](const QByteArray& bytes) {
    if (stream.feed({bytes.constData(), static_cast<std::size_t>(bytes.size())})) return;
    outcome = stream.outputError();
    loop.quit();
  });
  QObject::connect(&follower, &LogFollower::startedAnew, &loop,
                   [&](LogFollower::StartReason reason) {
                     // The first read of a log that was there from the start is no news.
                     if (reason == LogFollower::StartReason::Appeared && present) return;
                     stream.restart();
                     note(said(StartedAnewText(reason)));
                   });
  QObject::connect(&follower, &LogFollower::unavailable, &loop, [&](const Error& error) {
    note(error.kind == Error::Kind::Missing
             ? "'" + path + "' is gone; waiting for it to come back"
             : "cannot read '" + path + "' (" + error.reason + "); waiting for it");
  });
  QTimer idle;
  QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
    if (context.stop != nullptr && *context.stop != 0) {
      loop.quit();
      return;
    }
    if (context.idle) context.idle();
  });
  idle.start(kIdleMilliseconds);
  follower.start(name);
  loop.exec();
  follower.stop();
  return outcome;
}

}  // namespace brx1
