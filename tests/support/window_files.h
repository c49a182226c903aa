// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Files the window tests write for the window to open or follow, and the records brx1-decode
// writes for the same input, which the window's saved frames must equal.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTest>

namespace brx1::testing {

// Writes `bytes` to `path`, replacing the file, or after its end with `append`.
inline void WriteFile(const QString& path, const QByteArray& bytes, bool append = false) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate)));
  QCOMPARE(file.write(bytes), bytes.size());
}

#ifdef BRX1_DECODE
// What brx1-decode writes for the same input: the records the window must save.
inline QByteArray DecodeOnCommandLine(const QByteArray& input, const QString& format) {
  QProcess cli;
  cli.start(BRX1_DECODE, {"--format", format});
  cli.waitForStarted();
  cli.write(input);
  cli.closeWriteChannel();
  cli.waitForFinished(10000);
  return cli.readAllStandardOutput();
}
#endif

}  // namespace brx1::testing
