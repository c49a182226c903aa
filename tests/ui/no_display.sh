#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2014 The bxdec authors
# Runs the window program with an emptied environment, where no display can be had: it must
# answer --help and --version, refuse a wrong option with status 2, and otherwise end with
# status 1 and one line that says what to set, never with Qt's abort.
# Usage: no_display.sh BRX1_DECODER
set -u
program=$1
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
failed=0

# expect STATUS WHERE PATTERN [ENV...] -- [ARGUMENTS...]: the run ends with STATUS and the stream
# WHERE (out or err) matches the extended regular expression PATTERN.
expect() {
  status=$1 where=$2 pattern=$3
  shift 3
  environment=""
  while [ "$1" != "--" ]; do environment="$environment $1"; shift; done
  shift
  # shellcheck disable=SC2086
  timeout 20 env -i $environment "$program" "$@" >"$out" 2>"$err"
  got=$?
  file=$out
  [ "$where" = err ] && file=$err
  if [ "$got" -ne "$status" ] || ! grep -qE -- "$pattern" "$file"; then
    echo "FAIL: env -i$environment $program $*: status $got (expected $status)"
    sed 's/^/  out: /' "$out"
    sed 's/^/  err: /' "$err"
    failed=1
  fi
}

expect 0 out '^Usage: ' -- --help
expect 0 out '^brx1-decoder [0-9]' -- --version
expect 2 err "Unknown option 'bogus'" -- --bogus
expect 2 err "Unknown option 'bogus'" -- -platform offscreen --bogus
expect 2 err 'more than one FILE' -- a.log b.log
# No display at all: one line, which names what to set.
expect 1 err '^brx1-decoder: no display .*DISPLAY.*WAYLAND_DISPLAY' --
[ "$(wc -l <"$err")" -eq 1 ] || { echo "FAIL: more than one line without a display"; failed=1; }
expect 1 err 'WAYLAND_DISPLAY' QT_QPA_PLATFORM=wayland --
expect 1 err 'DISPLAY' QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=wayland-0 --
# A display that is named but not there: Qt finds out, and the program still ends with status 1.
expect 1 err "^brx1-decoder: cannot open the display \(DISPLAY=':4711'" DISPLAY=:4711 --
[ $failed -eq 0 ] && echo "no display: every case as expected"
exit $failed
