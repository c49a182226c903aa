// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "ui/scan_status.h"

#include <QCoreApplication>

namespace brx1::ui {
namespace {

QString Tr(const char* text) {
  return QCoreApplication::translate("ScanStatus", text);
}

// "1 frame", "6 frames": English has one singular; translations bring their own forms.
QString Counted(std::size_t count, const char* one, const char* many) {
  // Only the plural text takes the count; for a count of 1 the singular text is returned with
  // nothing filled in.
  return count == 1 ? Tr(one) : Tr(many).arg(count);
}

}  // namespace

QString RejectedLinesText(std::size_t markers, int frames, std::size_t rejectedLines) {
  if (rejectedLines == 0) return {};
  // Negative frame counts show as 0; markers 8, frames 6 and rejected 2 fill the three pieces into
  // "8 markers, 6 frames: 2 lines rejected", and the outer text is translated too, so a language
  // can reorder them.
  return Tr("%1, %2: %3")
      .arg(Counted(markers, "1 marker", "%1 markers"),
           Counted(static_cast<std::size_t>(std::max(frames, 0)), "1 frame", "%1 frames"),
           Counted(rejectedLines, "1 line rejected", "%1 lines rejected"));
}

QString PassScanWouldFindText(std::size_t passFrames) {
  return Tr("No frame in lines of one beacon each; the pass scan finds %1.")
      .arg(Counted(passFrames, "1 frame", "%1 frames"));
}

QString UsePassScanText() {
  return Tr("Use the pass scan");
}

}  // namespace brx1::ui
