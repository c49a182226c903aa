#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2014 The bxdec authors
# Installs the Debian 12 packages of the groups named (only the missing ones); run as root or
# through sudo. Usage: install-deps.sh [build] [test] [package] ... (no group: all of them)
#   build    building the programs and running them (scripts/run.sh)
#   test     the tests, the format check, the fuzzers and the benchmarks (scripts/test.sh)
#   package  the Debian package, its check and its smoke test (scripts/package.sh, .ci/run)
# This is the one list of the packages the project needs: add a line to the group that needs it.
set -euo pipefail

build=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev libqcustomplot-dev
  fonts-liberation2                       # the window's fonts, loaded by name
  scdoc librsvg2-bin                      # man pages and icon sizes, built with the programs
  qt6-tools-dev qt6-l10n-tools            # the translation template (lupdate)
  # Sharing frames over https: Qt Network comes with qt6-base-dev; the servers' certificates are
  # checked against the system's authorities.
  ca-certificates
  # Audio: recordings read through libsndfile (WAV, FLAC, Ogg Vorbis, Opus).
  libsndfile1-dev
  # The window listens to a sound card through Qt Multimedia (its package brings libqt6multimedia6).
  qt6-multimedia-dev
  # The store of shared frames (sharing/share_store.cpp): SQLite, linked directly.
  libsqlite3-dev
  # The input box's editor component, which holds big logs as bytes (ui/input_box.h).
  libqscintilla2-qt6-dev
)
test=(
  nlohmann-json3-dev libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format   # the fuzzers and the format check
  desktop-file-utils appstream man-db     # the tests that validate the installed data
  git                                     # the format check lists the sources with git
  # The audio fixtures (sox, ebook2cw) and the reference decoder of the audio benchmark's sweep.
  sox ebook2cw multimon-ng
)
package=(
  git                                     # SOURCE_DATE_EPOCH: the time of the last commit
  dpkg-dev lintian                        # the .deb (dpkg-buildflags, dpkg-shlibdeps), its check
  xvfb xauth xdotool                      # the smoke test of the installed window
)

groups=("$@")
((${#groups[@]})) || groups=(build test package)
packages=()
for group in "${groups[@]}"; do
  case $group in
    build) packages+=("${build[@]}") ;;
    test) packages+=("${test[@]}") ;;
    package) packages+=("${package[@]}") ;;
    *) echo "install-deps.sh: unknown group '$group' (build, test, package)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends \
    "${missing[@]}"
fi
