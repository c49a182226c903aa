#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2014 The bxdec authors
# Fails when an option that PROGRAM --help lists is missing from the man page PAGE, so that a new
# option cannot ship undocumented. Usage: man_page_lists_every_option.sh PROGRAM PAGE
set -eu
program=$1
page=$2

# The options' column of the help: the text before the first run of two blanks, on the lines of
# the "Options:" block (wrapped descriptions leave that column empty); an option starts a word,
# so that a value such as <YYYY-MM-DD> is not taken for one.
options=$("$program" --help | sed -n '/^Options:/,/^$/p' | awk -F '   *' '{ print $2 }' |
  grep -oE -- '(^| )--?[A-Za-z][A-Za-z-]*' | tr -d ' ' | sort -u)
[ -n "$options" ] || { echo "no options found in '$program --help'"; exit 1; }

# Wide and without hyphenation, so that every option stands whole on a line.
rendered=$(MANWIDTH=500 MANROFFOPT=-rHY=0 man -l "$page")
missing=0
for option in $options; do
  printf '%s\n' "$rendered" | grep -qE -- "(^|[ ,])$option([ ,=]|$)" ||
    { echo "$page: $option is missing"; missing=1; }
done
exit $missing
