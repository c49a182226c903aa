#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2014 The bxdec authors
# Builds the libFuzzer targets with clang into build-fuzz and runs each for FUZZ_SECONDS (default
# 60) on a copy of its seed corpus. Fails on any crash, leak, sanitizer report or failed check;
# the input that caused it is kept in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build-fuzz
seconds=${FUZZ_SECONDS:-60}
targets=(fuzz_scanner fuzz_stream fuzz_pass_scan fuzz_hex fuzz_settings fuzz_frame_times fuzz_share_store
  fuzz_converter_args fuzz_bitmap_header fuzz_records fuzz_box_text fuzz_session)
started=$SECONDS

echo "== fuzzers: build (clang, AddressSanitizer, UndefinedBehaviorSanitizer)"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DBRX1_BUILD_FUZZ=ON -DBRX1_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j2 --target "${targets[@]}"
echo "build: $((SECONDS - started)) s"

# The corpus grows while a fuzzer runs: work on a copy, so the repository is never written.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=$PWD/$build_dir/artifacts
rm -rf "$artifacts"
mkdir -p "$artifacts"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/.ci/lsan.supp

failed=()
summary=()
for target in "${targets[@]}"; do
  echo "== $target: ${seconds} s"
  mkdir -p "$work/$target"
  cp -R tests/fuzz/corpus/"$target"/. "$work/$target/"
  log=$work/$target.log
  status=0
  "$build_dir/bin/$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=20 \
    -rss_limit_mb=2048 -artifact_prefix="$artifacts/$target-" "$work/$target" >"$log" 2>&1 ||
    status=$?
  # A report the fuzzer survived (a sanitizer told to go on) fails the run as well.
  if ((status != 0)) ||
    grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|check failed:" "$log"; then
    failed+=("$target")
    tail -n 60 "$log"
    for crash in "$artifacts/$target"-*; do
      [ -e "$crash" ] || continue
      echo "reproducer $crash (base64):"
      head -c 4096 "$crash" | base64
    done
  fi
  execs=$(awk '/^stat::number_of_executed_units:/ {print $2}' "$log")
  rate=$(awk '/^stat::average_exec_per_sec:/ {print $2}' "$log")
  summary+=("$(printf '%-22s %12s execs/s %14s execs' "$target" "${rate:-?}" "${execs:-?}")")
  echo "${summary[-1]}"
done

echo "== fuzzers: summary (total $((SECONDS - started)) s)"
printf '%s\n' "${summary[@]}"
echo "fuzzers: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
