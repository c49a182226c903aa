#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2014 The bxdec authors
# Builds the Debian package: configures and builds BUILD_DIR (default: build; extra arguments go to
# CMake), packs it with CPack into BUILD_DIR/package, and checks the .deb with lintian, whose
# errors and warnings fail the run. Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}

scripts/build.sh "$@"
rm -rf "$build_dir/package"
cpack --config "$build_dir/CPackConfig.cmake" -B "$build_dir/package" >/dev/null
rm -rf "$build_dir/package/_CPack_Packages"
debs=("$build_dir"/package/*.deb)
((${#debs[@]} == 1)) || { echo "expected one .deb in $build_dir/package" >&2; exit 1; }

echo "== lintian ${debs[0]}"
lintian --info --fail-on error,warning "${debs[0]}"
echo "lintian: no errors, no warnings"
echo "${debs[0]}"
