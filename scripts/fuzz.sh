#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (VRX_FUZZ_SECONDS, default 60) from its committed seed corpus, several at once. A crash, a sanitizer
# report, a leak, a hang (10 s per input) or memory past 1 GiB fails the run; the input is
# left in build-fuzz/artifacts/: add it to fuzz/regressions/<target>/ so that the normal
# test suite replays it from then on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VRX_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${VRX_FUZZ_SECONDS:-60}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVRX_BUILD_FUZZ=ON -DVRX_BUILD_TESTS=OFF >/dev/null
targets=$(sed -n 's/^vrx_add_fuzzer(\([a-z_]*\))$/\1/p' "$root/fuzz/CMakeLists.txt")
cmake --build "$build" --parallel --target $(for t in $targets; do printf 'fuzz_%s ' "$t"; done)
mkdir -p "$build/artifacts"
# The targets run side by side, at most VRX_FUZZ_JOBS at once (default: half the cores), so the
# whole run takes about as long as a few of them.
parallel=${VRX_FUZZ_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
run_one() {
  local t=$1 work="$build/corpus/$1"
  mkdir -p "$work"
  local seeds=("$root/fuzz/corpus/$t")
  [ -d "$root/fuzz/regressions/$t" ] && seeds+=("$root/fuzz/regressions/$t")
  "$build/fuzz/fuzz_$t" "$work" "${seeds[@]}" -max_total_time="$seconds" \
    -rss_limit_mb=1024 -timeout=10 -detect_leaks=1 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t-" 2>"$build/fuzz_$t.log"
}
declare -A pids
for t in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  echo "== fuzz_$t for ${seconds}s"
  run_one "$t" &
  pids[$t]=$!
done
status=0
for t in $targets; do
  if wait "${pids[$t]}"; then
    echo "fuzz_$t: $(grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$build/fuzz_$t.log" | tr -s ' \n' ' ')"
  else
    tail -40 "$build/fuzz_$t.log"
    echo "fuzz_$t FAILED; the input is in $build/artifacts/" >&2
    status=1
  fi
done
exit $status
