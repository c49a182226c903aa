// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The file names the save dialogs offer: beside the log the frames came from, named after it, so
// that a pass's frames and charts sort with its log ("pass-0412.log", "pass-0412-frames.csv",
// "pass-0412-battery-temp.png").
#pragma once

#include <QString>

namespace brx1::ui {

// `what` ("frames.csv") after the log's name without its extension and a "-", in the log's
// folder; `what` alone (the dialog's folder) without a log.
QString NameBesideLog(const QString& logPath, const QString& what);

// A channel's name as a part of a file name: lower case, words joined by "-" ("battery-temp");
// "chart" for an index without a channel.
QString ChannelFilePart(int channel);

}  // namespace brx1::ui
