// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "cli/qt_program.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace brx1::cli {
namespace {

constexpr const char* kHelperName = "brx1-decode-qt";
// Relative to the program's folder: beside it in the build, the package's private folder when
// installed (where the window's converter lives too).
constexpr const char* kHelperFolders[] = {"", "../libexec/brx1-decoder/"};

std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  const std::string program(path, static_cast<std::size_t>(length));
  return program.substr(0, program.rfind('/') + 1);
}

}  // namespace

std::string QtProgramPath() {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  for (const char* relative : kHelperFolders) {
    const std::string candidate = folder + relative + kHelperName;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

int RunQtProgram(char** argv) {
  const std::string helper = QtProgramPath();
  if (helper.empty()) {
    std::fprintf(stderr,
                 "brx1-decode: --share, --follow and audio need %s, which is not installed beside "
                 "this program "
                 "or in ../libexec/brx1-decoder\n",
                 kHelperName);
    return 1;
  }
  ::execv(helper.c_str(), argv);
  std::fprintf(stderr, "brx1-decode: cannot start %s: %s\n", helper.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace brx1::cli
