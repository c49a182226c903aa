#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2014 The bxdec authors
# Builds the Debian package of the last commit twice and compares the two byte by byte. Each build
# starts from a fresh copy of the commit in the same folder; the second copy's files carry the time
# of its making, as a later checkout's would, so that a file time that reaches the package shows.
# Prints "reproducible: identical packages" or the members that differ, and fails then.
# Usage: reproducible.sh [COMMIT]; WORK_DIR names the (empty or missing) folder to build in, so
# that a compiler cache keyed by the folder's path serves a later run.
set -euo pipefail
cd "$(dirname "$0")/.."
# The commit by its hash: a commit made while this runs must not change what the second build is.
commit=$(git rev-parse --verify "${1:-HEAD}^{commit}")
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")

work=${WORK_DIR:-$(mktemp -d /tmp/brx1-reproducible.XXXXXX)}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
for run in 1 2; do
  echo "== build $run of $(git rev-parse --short "$commit")"
  rm -rf "$work/src"
  mkdir "$work/src"
  git archive "$commit" | tar -x -C "$work/src"
  ((run == 1)) || find "$work/src" -exec touch {} +
  deb=$("$work/src/scripts/package.sh" | tail -n 1)
  cp "$work/src/$deb" "$work/$run.deb"
done

if cmp -s "$work/1.deb" "$work/2.deb"; then
  echo "reproducible: identical packages ($(sha256sum <"$work/1.deb" | cut -c1-16)…, $(stat -c %s "$work/1.deb") bytes)"
  exit 0
fi
echo "reproducible: the packages differ" >&2
for run in 1 2; do
  mkdir "$work/x$run"
  (cd "$work/x$run" && ar x "../$run.deb" && dpkg-deb --fsys-tarfile "../$run.deb" | tar -x)
done
diff -rq "$work/x1" "$work/x2" >&2 || true
exit 1
