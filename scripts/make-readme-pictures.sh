#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2014 The bxdec authors
# Remakes the README's pictures of the window with the sample log open: at 100% and 200% scale
# and with a dark palette, headless, into docs/. Uses the build in build/ (made with
# -DBRX1_BUILD_TESTS=ON); optipng, where installed, shrinks the files further.
#
#   scripts/make-readme-pictures.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target window_fit_test
# A screen large enough for the window at 200%.
screen=$PWD/scripts/readme-screen.json
run() {  # FILE [VARIABLE=VALUE...]
  local file=$1
  shift
  env QT_QPA_PLATFORM="offscreen:configfile=$screen" LC_ALL=C.UTF-8 "$@" \
    BRX1_README_PICTURE="$PWD/docs/$file" "$build/bin/window_fit_test" readmePicture
  if command -v optipng >/dev/null; then optipng -quiet -o5 "docs/$file"; fi
  echo "docs/$file"
}
run window-pass.png
run window-pass-200.png QT_SCALE_FACTOR=2
run window-pass-dark.png BRX1_README_DARK=1
