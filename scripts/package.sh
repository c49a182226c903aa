#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2014 The bxdec authors
# Builds the Debian package in a folder of its own, BUILD_DIR (default: build-package; extra
# arguments go to CMake), packs it with CPack into BUILD_DIR/package, and checks the .deb with
# lintian, whose errors and warnings fail the run. Prints the package's path last.
#   - Only the programs are built: the tests are scripts/test.sh's.
#   - Debian's hardening flags come from dpkg-buildflags (all of them: stack protector,
#     _FORTIFY_SOURCE, read-only relocations bound at start).
#   - SOURCE_DATE_EPOCH, the time of the last commit unless set, holds for the whole build, so
#     that no file time or clock reading gets into the package: rcc's resource data, the archives'
#     and gzip's times. scripts/reproducible.sh builds twice and compares.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build-package}

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    { echo "package.sh: not a git checkout; set SOURCE_DATE_EPOCH" >&2; exit 2; }
fi
export SOURCE_DATE_EPOCH

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
# CMake takes CXXFLAGS and LDFLAGS from the environment when it first configures a folder; it has
# no CPPFLAGS, so the preprocessor's flags go with the compiler's.
export CXXFLAGS="$CPPFLAGS $CXXFLAGS" LDFLAGS
rm -rf "$build_dir"
BUILD_DIR=$build_dir scripts/build.sh -DBRX1_BUILD_TESTS=OFF -DBRX1_BUILD_BENCH=OFF \
  -DBRX1_BUILD_FUZZ=OFF "$@"
cpack --config "$build_dir/CPackConfig.cmake" -B "$build_dir/package" >/dev/null
rm -rf "$build_dir/package/_CPack_Packages"
debs=("$build_dir"/package/*.deb)
((${#debs[@]} == 1)) || { echo "expected one .deb in $build_dir/package" >&2; exit 1; }

echo "== lintian ${debs[0]}"
lintian --info --fail-on error,warning "${debs[0]}"
echo "lintian: no errors, no warnings"
echo "${debs[0]}"
