#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2014 The bxdec authors
# Installs BUILD_DIR into an empty prefix and compares the files with the list EXPECTED: every
# file where desktops, man and the window look for it, and nothing else (the converter, say, must
# not land on PATH). Usage: install_layout.sh BUILD_DIR EXPECTED
set -eu
build_dir=$1
expected=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"${CMAKE:-cmake}" --install "$build_dir" --prefix "$prefix" >/dev/null
(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) |
  diff -u "$expected" - && echo "install layout as expected"
