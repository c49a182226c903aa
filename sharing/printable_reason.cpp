// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "sharing/printable_reason.h"

namespace brx1 {
namespace {

// Upper-case hexadecimal of one UTF-16 code unit, zero-padded to `digits`; e.g. ESC (0x1B) with 2
// digits gives "1B", which the caller prefixes with \x.
QString Hex(char16_t code, int digits) {
  return QString::number(code, 16).toUpper().rightJustified(digits, u'0');
}

}  // namespace

QString PrintableReason(QStringView text) {
  QString shown;
  shown.reserve(std::min(text.size(), kReasonShown + 1));
  for (const QChar c : text) {
    // Checked before each character, so reading stops once more than kReasonShown characters are
    // held; an escape can overshoot by up to five more, which the cut below removes.
    if (shown.size() > kReasonShown) break;
    const QChar::Category category = c.category();
    if (c == u'\\') {
      shown += QStringLiteral("\\\\");
    } else if (c.unicode() < 0x80 && (c.unicode() < 0x20 || c.unicode() == 0x7F)) {
      shown += QStringLiteral("\\x") + Hex(c.unicode(), 2);
    } else if (category == QChar::Other_Control || category == QChar::Other_Format ||
               category == QChar::Separator_Line || category == QChar::Separator_Paragraph) {
      shown += QStringLiteral("\\u") + Hex(c.unicode(), 4);
    } else {
      shown += c;
    }
  }
  // E.g. 250 plain characters: the loop stops at 201, and the result is the first 199 plus "…",
  // exactly kReasonShown long.
  if (shown.size() > kReasonShown) shown = shown.first(kReasonShown - 1) + u'\u2026';
  return shown;
}

}  // namespace brx1
