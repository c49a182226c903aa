// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// What the tests check in a written PNG file, read from its bytes rather than through the image
// reader that wrote it.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <QtEndian>

#include <functional>

namespace brx1::testing {

struct PngFacts {
  bool valid = false;
  int colorType = -1;  // 3: indexed
  int paletteEntries = 0;
  QByteArray transparency;  // the tRNS chunk: the alpha of the first palette entries
};

inline PngFacts ReadPngFacts(const QString& path) {
  PngFacts facts;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return facts;
  const QByteArray bytes = file.readAll();
  if (!bytes.startsWith("\x89PNG\r\n\x1a\n")) return facts;
  for (qsizetype at = 8; at + 12 <= bytes.size();) {
    const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
    const QByteArray type = bytes.mid(at + 4, 4);
    const QByteArray data = bytes.mid(at + 8, length);
    if (type == "IHDR" && data.size() >= 10) facts.colorType = static_cast<uchar>(data[9]);
    if (type == "PLTE") facts.paletteEntries = static_cast<int>(data.size() / 3);
    if (type == "tRNS") facts.transparency = data;
    if (type == "IEND") facts.valid = true;
    at += 12 + static_cast<qsizetype>(length);
  }
  return facts;
}

// The converter runs on its own: wait (boundedly) until its work is done.
inline bool WaitFor(const std::function<bool()>& done) {
  QDeadlineTimer deadline(10'000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(20);
  }
  return true;
}

}  // namespace brx1::testing
