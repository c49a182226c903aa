// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Reads a file descriptor (a decoder's output piped into standard input) as data arrives,
// without ever waiting for it: a socket notifier says when there is something to read, and each
// read is taken only when poll() says it will not block. The descriptor's own flags are left
// alone, since a terminal's are shared with the shell that started the program.
//
// Plain Qt Core, no widgets.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

#include "core/error.h"

class QSocketNotifier;

namespace brx1 {

class StreamReader : public QObject {
  Q_OBJECT
 public:
  explicit StreamReader(int fd, QObject* parent = nullptr);
  ~StreamReader() override;
  void stop();

 signals:
  void bytesArrived(const QByteArray& bytes);
  // The input ended: at its end, or with the error that ended it.
  void finished(const std::optional<brx1::Error>& error);

 private:
  void readAvailable();
  void end(const std::optional<Error>& error);

  int fd_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace brx1
