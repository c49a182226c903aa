#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2014 The bxdec authors
# brx1-decode end to end, as a user runs it, beside `wc -l` on the same file in the same run: the
# only bound that does not move with the machine's load. Throughput on a 64 MiB synthetic log
# (records to /dev/null), start-up on an empty input. brx1-decode-qt, the same program with Qt
# and its network linked in, runs beside it: the start-up brx1-decode had when it linked them.
#
# Usage: cli_end_to_end.sh BUILD_DIR [RUNS]    (needs hyperfine and python3)
# Prints each figure with its target; exits 1 when a target is missed. Targets are judged on CPU
# time (user + system), which a loaded machine moves far less than wall time; the wall-time ratio
# is printed beside each for reference.
set -eu
build=$1
runs=${2:-15}
here=$(cd "$(dirname "$0")" && pwd)
decode=$build/bin/brx1-decode
share=$build/bin/brx1-decode-qt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

log=$work/log64
"$here/make-decoder-log" 64 >"$log"
: >"$work/empty"

hyperfine -N -w 3 -r "$runs" --export-json "$work/speed.json" \
  "wc -l $log" "$decode $log" "$decode --format jsonl $log" "$share $log" >/dev/null
hyperfine -N -w 20 -r $((runs * 10)) --export-json "$work/start.json" \
  "wc -l $work/empty" "$decode $work/empty" "$share $work/empty" >/dev/null

python3 - "$work/speed.json" "$work/start.json" <<'PY'
import json, statistics, sys

# Per command: the median wall time and the mean CPU time (user + system), in ms.
def figures(path):
    return [(statistics.median(r["times"]) * 1e3, (r["user"] + r["system"]) * 1e3)
            for r in json.load(open(path))["results"]]

(wc, csv, jsonl, qt), (wc0, plain, qt0) = figures(sys.argv[1]), figures(sys.argv[2])
missed = False
def check(name, cpu, wall, target, higher):
    global missed
    ok = cpu >= target if higher else cpu <= target
    missed |= not ok
    print(f"{name:40s} CPU {cpu:5.2f} (target {'>=' if higher else '<='} {target:.2f}, "
          f"{'met' if ok else 'MISSED'}); wall: {wall:5.2f}")

print("64 MiB log, wall median / CPU mean, ms: wc -l %.1f / %.1f, brx1-decode csv %.1f / %.1f, "
      "jsonl %.1f / %.1f, with Qt linked csv %.1f / %.1f" % (*wc, *csv, *jsonl, *qt))
check("CSV speed as a fraction of wc -l", wc[1] / csv[1], wc[0] / csv[0], 0.35, True)
check("JSON lines speed as a fraction of wc -l", wc[1] / jsonl[1], wc[0] / jsonl[0], 0.30, True)
print("empty input, wall median / CPU mean, ms: wc -l %.2f / %.2f, brx1-decode %.2f / %.2f, "
      "with Qt linked %.2f / %.2f" % (*wc0, *plain, *qt0))
check("start-up as a multiple of wc -l", plain[1] / wc0[1], plain[0] / wc0[0], 2.0, False)
print(f"{'start-up with Qt linked, multiple of wc -l':40s} CPU {qt0[1] / wc0[1]:5.2f}; wall: "
      f"{qt0[0] / wc0[0]:5.2f}")
sys.exit(1 if missed else 0)
PY
