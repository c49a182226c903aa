#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2014 The bxdec authors
# Builds the project as another project's part (tests/subproject, through FetchContent) into
# BUILD_DIR (default: build-subproject), and checks that its programs are in its own folder and run.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build-subproject}
cmake -S tests/subproject -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" -j"${JOBS:-2}" --target brx1-decode
program=$build_dir/_deps/brx1-build/bin/brx1-decode
[ -x "$program" ] || { echo "subproject: no $program" >&2; exit 1; }
[ ! -e "$build_dir/bin" ] || { echo "subproject: $build_dir/bin is the top project's" >&2; exit 1; }
frames=$("$program" --format csv <samples/beacon-pass.log | tail -n +2 | wc -l)
((frames > 0)) || { echo "subproject: brx1-decode found no frame" >&2; exit 1; }
echo "subproject: $("$program" --version), $frames frames in samples/beacon-pass.log"
