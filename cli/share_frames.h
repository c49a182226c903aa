// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// brx1-decode --share: each valid frame of the log goes to the telemetry server once, while the
// records are written, and standard error gets one line per frame saying what became of it.
//
// A run makes one try per frame. A frame that fails stays in the queue on disk, which the next
// run of either program tries again; the run then ends with status 1, so that a script notices.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/decode_stream.h"
#include "decode/frame_times.h"
#include "settings/settings.h"
#include "sharing/sharing_service.h"

namespace brx1 {

struct CliSharingOptions {
  UtcDate passDate;          // the date of frames without a decoder's time (--date, or today)
  bool dryRun = false;       // print the requests, send nothing
  QString storeFolder = {};  // the queue's folder; the programs' shared one when empty
};

class CliSharing : public QObject {
 public:
  // `say` writes one line for the user (standard error).
  CliSharing(SharingStation station, CliSharingOptions options,
             std::function<void(const std::string&)> say);

  // Tries the frames that earlier runs left queued.
  void start();
  // A frame the stream decoded. Frames are sent in batches, by flush().
  void add(const StreamedFrame& frame);
  // Sends the frames added since the last call and lets the network work a little (the reading
  // loop's idle call).
  void flush();
  // Sends what is left and waits until every frame has its answer.
  void finish();

  // Whether every frame this run tried was shared (or printed, in a dry run).
  bool allShared() const { return failures_ == 0; }

 private:
  void report(const QString& key, const std::string& what);

  SharingService service_;
  FrameClock clock_;
  std::function<void(const std::string&)> say_;
  std::vector<ShareFrame> batch_;
  std::vector<std::uint64_t> batchNumbers_;
  std::vector<QString> printed_;  // dry run: the requests of the batch being submitted
  // Frames under way, by key: their numbers in this run. An answer for a key not here is for a
  // frame an earlier run queued. (Answers come from the event loop, never inside submit().)
  std::unordered_map<std::string, std::uint64_t> sending_;
  bool submitting_ = false;  // requests printed now belong to the batch being submitted
  int failures_ = 0;
};

}  // namespace brx1
