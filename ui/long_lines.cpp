// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/long_lines.h"

#include <QCoreApplication>
#include <QString>
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brx1::ui {

bool CutLongLines(QByteArrayView all, qsizetype limit, QByteArray* shown) {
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

bool HoldsLongLine(QByteArrayView all, qsizetype limit) {
  const char* p = all.data();
  const qsizetype size = all.size();
  qsizetype lastEnd = -1;  // the last line end seen (CR or LF)
  qsizetype i = 0;
#if defined(__SSE2__)
  // Only the line ends matter: a line is the bytes between two of them (a CR LF holds an empty
  // line), so each block's first line end closes the line before it and its last one opens the
  // next; lines inside a block are shorter than any limit worth the name.
  if (limit >= 16) {
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (; i + 16 <= size; i += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const auto ends = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr))));
      if (ends == 0) continue;
      if (i + __builtin_ctz(ends) - lastEnd - 1 > limit) return true;
      lastEnd = i + 31 - __builtin_clz(ends);
    }
  }
#endif
  for (; i < size; ++i) {
    if (p[i] != '\n' && p[i] != '\r') continue;
    if (i - lastEnd - 1 > limit) return true;
    lastEnd = i;
  }
  return size - lastEnd - 1 > limit;
}

}  // namespace brx1::ui
