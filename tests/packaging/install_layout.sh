#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2014 The bxdec authors
# Installs BUILD_DIR into an empty prefix and compares the files with the list EXPECTED: every
# file where desktops, man and the window look for it, and nothing else (the converter, say, must
# not land on PATH), and that the installed brx1-decode finds its sharing program there. Usage:
# install_layout.sh BUILD_DIR EXPECTED
set -eu
build_dir=$1
expected=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"${CMAKE:-cmake}" --install "$build_dir" --prefix "$prefix" >/dev/null
(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) |
  diff -u "$expected" - && echo "install layout as expected"
# A dry run needs no server: whatever conf.ini says, the program that shares must be reached.
if "$prefix/bin/brx1-decode" --share-dry-run </dev/null 2>&1 | grep "sharing needs"; then
  echo "the installed brx1-decode does not find brx1-decode-qt"
  exit 1
fi
