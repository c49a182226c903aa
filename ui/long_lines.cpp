// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/long_lines.h"

#include <QCoreApplication>
#include <QString>
#include <algorithm>
#include <cstring>

namespace brx1::ui {

namespace {

// The lines of `all` one by one, cut into `shown` when it is given.
bool CutLines(QByteArrayView all, qsizetype limit, QByteArray* shown) {
  // The lines longer than the limit, found with a scan for line ends (CR, LF or CR LF): the next
  // LF and the next CR are each looked for once as the scan passes them.
  const auto find = [&all](char c, qsizetype from) {
    // An empty text may have no buffer at all, and memchr takes none.
    if (from >= all.size()) return all.size();
    const void* at = std::memchr(all.data() + from, c, static_cast<std::size_t>(all.size() - from));
    return at != nullptr ? static_cast<const char*>(at) - all.data() : all.size();
  };
  qsizetype copied = 0;
  qsizetype nextLf = find('\n', 0), nextCr = find('\r', 0);
  for (qsizetype start = 0; start < all.size();) {
    if (nextLf < start) nextLf = find('\n', start);
    if (nextCr < start) nextCr = find('\r', start);
    const qsizetype end = std::min(nextLf, nextCr);
    if (end - start > limit) {
      if (shown == nullptr) return true;
      // Cut at the start of a UTF-8 sequence, so that the cut shows no broken character.
      qsizetype cut = start + limit;
      while (cut > start && (static_cast<unsigned char>(all[cut]) & 0xC0) == 0x80) --cut;
      shown->append(all.sliced(copied, cut - copied));
      shown->append(QCoreApplication::translate("brx1::ui::InputBox",
                                                " … [line cut: the box shows %1 KiB of its %2 KiB]")
                        .arg(limit >> 10)
                        .arg((end - start) >> 10)
                        .toUtf8());
      copied = end;
    }
    start = end + (end + 1 < all.size() && all[end] == '\r' && all[end + 1] == '\n' ? 2 : 1);
  }
  if (copied == 0) return false;
  shown->append(all.sliced(copied));
  return true;
}

}  // namespace

bool HasLongLine(QByteArrayView all, qsizetype limit) {
  // A line is long when none of the limit + 1 bytes from its start ends a line. So from a line's
  // start, the last line end among those bytes is found reading backwards (about a line's bytes);
  // every line before it is short, and the next look starts after it, about `limit` bytes on.
  const char* const data = all.data();
  const qsizetype size = all.size();
  const auto window = static_cast<std::size_t>(limit) + 1;
  for (qsizetype start = 0; size - start > limit;) {
    const char* const from = data + start;
    const auto* lf = static_cast<const char*>(memrchr(from, '\n', window));
    const char* crFrom = lf != nullptr ? lf + 1 : from;
    const auto* cr = static_cast<const char*>(
        memrchr(crFrom, '\r', static_cast<std::size_t>(from + window - crFrom)));
    const char* end = cr != nullptr ? cr : lf;
    if (end == nullptr) return true;
    start = end - data + 1;
  }
  return false;
}

bool HasLongLineByLines(QByteArrayView all, qsizetype limit) {
  return CutLines(all, limit, nullptr);
}

bool CutLongLines(QByteArrayView all, qsizetype limit, QByteArray* shown) {
  if (!HasLongLine(all, limit)) return false;
  return shown == nullptr || CutLines(all, limit, shown);
}

}  // namespace brx1::ui
