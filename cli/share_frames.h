// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// brx1-decode --share: each valid frame of the log goes to the telemetry server once, while the
// records are written, and standard error gets one line per frame saying what became of it, with
// the server's reason when it was not shared.
//
// A run makes one try per frame. A frame that fails stays in the store, which the next run of
// either program tries again; the run then ends with status 1, so that a script notices. So does
// a run whose store cannot be written: it posts nothing.
//
// The date a frame's "HH:MM UTC" stamp falls on: the decoder's own date when its line has one;
// otherwise --date; otherwise, for a pipe or a followed log, the UTC date when the line arrived. A
// file at rest without --date has no date for such lines (NeedsPassDate), and the run is refused.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/decode_stream.h"
#include "decode/frame_times.h"
#include "settings/settings.h"
#include "sharing/sharing_service.h"

namespace brx1 {

struct CliSharingOptions {
  std::optional<UtcDate> passDate;  // --date
  bool dryRun = false;              // print the requests, send nothing
  QString storeFolder = {};         // the store's folder; the programs' shared one when empty
};

// Whether a log at rest (a regular file, read from its start) has a frame with a time stamp but
// no decoder date, which cannot be shared without the pass date. Reads `fd` from its start and
// puts its offset back.
bool NeedsPassDate(int fd, const RecordWriter& writer, ScanMode mode);

// The full time of a frame whose line arrived at `arrival`: the decoder's time when the line has
// one, else its stamp on the arrival's UTC date (the day before for a stamp more than 12 hours
// ahead: a line stamped 23:59 that arrives at 00:00:30).
std::optional<UtcTime> ArrivalTime(std::string_view timeStamp, std::optional<UtcTime> decoderTime,
                                   UtcTime arrival);

class CliSharing : public QObject {
 public:
  // `say` writes one line for the user (standard error).
  CliSharing(SharingStation station, CliSharingOptions options,
             std::function<void(const std::string&)> say);

  // Opens the store and tries the frames that earlier runs left queued. False when the store
  // cannot be used: the reason has been said, and nothing may be shared.
  bool start();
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
  std::optional<FrameClock> clock_;  // with --date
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
