#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2014 The bxdec authors
# Installs the Debian 12 packages the build, the tests, the benchmarks and the Debian package need
# (only the missing ones). Run as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake git pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev libqcustomplot-dev
  nlohmann-json3-dev libgtest-dev libbenchmark-dev
  fonts-liberation2 xvfb xauth
  clang libclang-rt-14-dev clang-format
  scdoc librsvg2-bin                      # man pages and icon sizes, built with the programs
  desktop-file-utils appstream man-db     # the tests that validate the installed data
  dpkg-dev lintian xdotool                # the .deb (dpkg-shlibdeps), its check and smoke test
  # Sharing frames over https: Qt Network comes with qt6-base-dev; the servers' certificates are
  # checked against the system's authorities.
  ca-certificates
  # The store of shared frames (sharing/share_store.cpp): SQLite, linked directly.
  libsqlite3-dev
)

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
