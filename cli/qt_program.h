// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// Sharing needs Qt (its network), following a log Qt's event loop and file watcher, and audio
// libsndfile; decoding a log needs only the C++ runtime. So brx1-decode is two programs: the one
// on PATH decodes logs and starts fast, and for --share, --share-dry-run, --follow, --pcm or a
// recording it hands the whole command over to brx1-decode-qt, the same program built with Qt and
// libsndfile, which lives beside it (in the build) or in ../libexec/brx1-decoder (installed).
//
// What it pays (bench/cli_end_to_end.sh, hyperfine, same run, shared 2-core machine): on an
// empty input 23.5 ms of CPU with Qt Core and Qt Network linked (brx1-decode-qt) against 5.9
// without (wc -l 5.3); on a 64 MiB log 134 against 118 ms.
#pragma once

#include <string>

namespace brx1::cli {

// The path of brx1-decode-qt for the program running now, or "" when it is not there.
std::string QtProgramPath();

// Runs brx1-decode-qt in place of this process with the same arguments (argv[0] included).
// Returns only when that cannot be done, with the exit status after a message on standard error.
int RunQtProgram(char** argv);

}  // namespace brx1::cli
