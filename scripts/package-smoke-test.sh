#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2014 The bxdec authors
# Smoke test of the installed Debian package, as root, after `apt-get install ./brx1-decoder_*.deb`:
#   - the files are where they belong, and the converter is not on PATH;
#   - the installed brx1-decode runs from PATH, in the package's version, and decodes a log;
#   - the installed window, started by an ordinary user and then by root, each with a fresh home
#     that holds no conf.ini, on a virtual X display (Xvfb), saves a screenshot into that user's
#     pictures folder when its button "S" is clicked (with xdotool): the bitmap is written, and the
#     converter from libexec turns it into an indexed PNG. Nothing is written beside the program.
# SMOKE_USER names the user (default brx1-smoke, created when missing).
set -euo pipefail
cd "$(dirname "$0")/.."

user=${SMOKE_USER:-brx1-smoke}
fail() {
  echo "package smoke test FAILED: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "run as root (it creates a user and runs the window as that user)"

echo "== installed files"
for program in /usr/bin/brx1-decode /usr/bin/brx1-decoder /usr/libexec/brx1-decoder/nconvert \
  /usr/libexec/brx1-decoder/brx1-decode-qt; do
  [ -x "$program" ] || fail "$program is missing"
done
[ ! -e /usr/bin/nconvert ] || fail "/usr/bin/nconvert: the converter must not be on PATH"
# An installed program reads no conf.ini from its own folder; one there must change nothing.
[ -e /usr/bin/conf.ini ] && fail "/usr/bin/conf.ini exists before the test"
trap 'rm -f /usr/bin/conf.ini' EXIT
printf 'SCREENSHOT = no\nIMAGE_PATH = /usr/bin/\n' >/usr/bin/conf.ini
man -w brx1-decode brx1-decoder >/dev/null || fail "the man pages are not found"

echo "== brx1-decode"
package_version=$(dpkg-query -W -f='${Version}' brx1-decoder)
[ "$(brx1-decode --version)" = "brx1-decode $package_version" ] ||
  fail "brx1-decode --version: '$(brx1-decode --version)', package version $package_version"
frames=$(brx1-decode --format csv <samples/beacon-pass.log | tail -n +2 | wc -l)
((frames > 0)) || fail "brx1-decode found no frame in samples/beacon-pass.log"
echo "brx1-decode $package_version: $frames frames in samples/beacon-pass.log"

echo "== brx1-decoder: button S as user $user under Xvfb"
id -u "$user" >/dev/null 2>&1 ||
  useradd --create-home --shell /bin/bash --comment "brx1-decoder smoke test" "$user"
work=$(mktemp -d /tmp/brx1-smoke.XXXXXX)
trap 'rm -rf "$work" /usr/bin/conf.ini' EXIT
chmod 755 "$work"

# Runs as the user, inside xvfb-run: starts the window, clicks "S", waits for the PNG.
in_session() {
  set -euo pipefail
  local shot
  shot=$HOME/Pictures/brx1_$(date +%d%m%Y)
  brx1-decoder >"$HOME/brx1-decoder.log" 2>&1 &
  local pid=$! window=
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --class brx1-decoder 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    echo "the window did not appear"
    cat "$HOME/brx1-decoder.log"
    return 1
  fi
  sleep 1 # the first paint
  # The button's place in the window's layout, in twips (ui/form1.cpp: client area 8565 x 8370,
  # button at 120, 7920, size 495 x 255), scaled by the window's width and counted from its bottom
  # edge, so that neither the screen's dpi nor the menu bar's height matter.
  local WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
  local x y
  x=$(awk -v w="$WIDTH" 'BEGIN { printf "%d", (120 + 495 / 2) * w / 8565 }')
  y=$(awk -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN { printf "%d", h - (8370 - 7920 - 255 / 2) * w / 8565 }')
  xdotool mousemove --window "$window" "$x" "$y" click 1
  local status=1
  for _ in $(seq 200); do
    if [ -s "$shot.png" ] && [ ! -e "$shot.bmp" ]; then
      status=0
      break
    fi
    sleep 0.1
  done
  if ((status != 0)); then
    echo "no $shot.png after clicking S at ($x, $y) in the window of ${WIDTH}x${HEIGHT}"
    echo "windows shown:"
    xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null | sed 's/^/  /' || true
    echo "files in the home:"
    (cd "$HOME" && find . -type f | sed 's/^/  /')
    echo "the program's output:"
    sed 's/^/  /' "$HOME/brx1-decoder.log"
    echo
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  return $status
}

# Runs the window as USER with a fresh HOME and checks the screenshot in its pictures folder.
# A clean environment: nothing of the caller's (XDG folders, Qt variables) reaches the window.
shoot_as() {
  local who=$1 home=$work/home-$1
  install -d -o "$who" -g "$(id -gn "$who")" -m 700 "$home" "$work/runtime-$who"
  runuser -u "$who" -- env -i HOME="$home" USER="$who" LOGNAME="$who" PATH=/usr/bin:/bin \
    LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/runtime-$who" \
    timeout 120 xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -nolisten tcp" \
    bash -c "$(declare -f in_session); in_session" ||
    fail "the installed window, run by $who, did not save its screenshot into the pictures folder"

  local png
  png=$(find "$home/Pictures" -name 'brx1_*.png')
  # A PNG, and an indexed one (colour type 3): made by the converter, not by the window itself.
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
  [ "$(od -An -tu1 -j25 -N1 "$png" | tr -d ' ')" = 3 ] || fail "$png is not an indexed PNG"
  echo "screenshot by $who: ${png#"$work"/} ($(stat -c %s "$png") bytes)"
}

shoot_as "$user"
echo "== brx1-decoder: button S as root under Xvfb"
shoot_as root
if compgen -G '/usr/bin/brx1_*' >/dev/null; then fail "a screenshot was written into /usr/bin"; fi
echo "package smoke test: passed"
