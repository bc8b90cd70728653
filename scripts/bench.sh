#!/usr/bin/env bash
# Optional: builds VRXTool in release mode with the benchmarks and prints one table of
# figures, each beside the limit or reference it is held against, measured in the same run.
# Installs what is missing first (Google Benchmark and valgrind on top of the usual).
#   VRX_BENCH_CPU_SECONDS=N   length of each CPU window (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VRX_BENCH_BUILD_DIR:-$root/build-bench}
cpuSeconds=${VRX_BENCH_CPU_SECONDS:-60}

VRX_WITH_BENCH=1 "$root/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen
# GCC 12 at -O3 gives false -Wrestrict/-Wmaybe-uninitialized warnings in std::string code, so
# this build does not treat warnings as errors (the test build does, at -O2).
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVRX_BUILD_BENCH=ON \
  -DVRX_BUILD_TESTS=OFF -DVRX_WERROR=OFF >/dev/null
cmake --build "$build" --parallel --target bench_link bench_tick bench_app vrx-sim

bin=$build/bench
work=$(mktemp -d)
simPid=""
cleanup() {
  if [ -n "$simPid" ]; then kill "$simPid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
results=$work/results
: >"$results"
# Each bench program prints its figures as "@ key value".
collect() { "$@" 2>>"$work/stderr" | tee -a "$work/stdout" | sed -n 's/^@ //p' >>"$results"; }
step() { echo "== $*" >&2; }

step "framer and protocol throughput (Google Benchmark)"
"$bin/bench_link" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/link.csv" --benchmark_out_format=csv >/dev/null 2>>"$work/stderr"
# name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...: the medians.
awk -F, '$1 ~ /_median"$/ { n = $1; gsub(/"|_median/, "", n); gsub(/\//, "_", n); print "link_" n " " $6 }' \
  "$work/link.csv" >>"$results"

step "display tick: time, and instructions under callgrind"
for mode in logic panel paint; do
  collect "$bin/bench_tick" "$mode" 2000
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.$mode" --collect-atstart=no \
    '--toggle-collect=vrx::bench::tickBatch*' "$bin/bench_tick" "$mode" 100 \
    >"$work/tick-cg.$mode" 2>&1
  instr=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/tick-cg.$mode")
  ticks=$(sed -n 's/^@ tick_count_[a-z]* //p' "$work/tick-cg.$mode")
  echo "tick_instr_$mode $(awk -v i="$instr" -v t="$ticks" 'BEGIN { printf "%.0f", i / t }')" >>"$results"
done

step "fetch and send of the 20 setups at 9600 baud"
collect "$bin/bench_app" setups

declare -A r
while read -r key value; do r[$key]=$value; done <"$results"
get() { echo "${r[$1]:-nan}"; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }

rows=()
row() { rows+=("$1|$2|$3|$4"); }

line=960  # bytes a second at 9600 baud 8N1
for f in Framer_1:"framer, mixed stream, 1-byte reads" Framer_16:"framer, mixed stream, 16-byte reads" \
         Framer_4096:"framer, mixed stream, 4 KiB reads" Protocol_16:"framer + protocol, 16-byte reads" \
         Protocol_4096:"framer + protocol, 4 KiB reads" FramerNoise:"framer, noise only, 4 KiB reads"; do
  v=$(get "link_BM_${f%%:*}")
  row "${f#*:}" "$(calc '%.1f MB/s' "$v / 1e6")" "$line B/s (the line)" "$(calc '%.0f x' "$v / $line")"
done
for mode in logic panel paint; do
  case $mode in
    logic) what="display tick, model" ;;
    panel) what="display tick, model + panel labels" ;;
    paint) what="display tick, model + panel + paint" ;;
  esac
  us=$(get "tick_us_$mode")
  row "$what" "$(calc '%.2f us, %d instr' "$us, $(get "tick_instr_$mode")")" "500 ms (the tick)" \
    "$(calc '%.4f %% of the tick' "$us / 5000")"
done
for via in paced line; do
  for op in fetch send; do
    s=$(get "setups_${via}_${op}_s")
    tx=$(get "setups_${via}_${op}_tx")
    rx=$(get "setups_${via}_${op}_rx")
    extra=0
    [ "$op" = fetch ] && extra=2
    if [ "$via" = paced ]; then
      # The pseudo-terminal carries the program's commands at once: only replies are paced.
      bytes=$rx
      what="$op 20 setups, simulator paced"
      limit="$(calc '%.3f s = %d B / 960' "$extra + $bytes / $line, $bytes")"
    else
      bytes=$(calc '%d' "$tx + $rx")
      what="$op 20 setups, 9600-baud line both ways"
      limit="$(calc '%.3f s = %d B / 960' "$extra + $bytes / $line, $bytes")"
    fi
    [ "$op" = fetch ] && limit="$limit + 2 s"
    row "$what" "$(calc '%.3f s' "$s")" "$limit" "$(calc '%+.1f %% overhead' "100 * ($s / ($extra + $bytes / $line) - 1)")"
  done
done

echo
printf '%-44s %-28s %-34s %s\n' "Figure" "Measured" "Limit / reference (same run)" "Ratio"
printf '%-44s %-28s %-34s %s\n' "------" "--------" "----------------------------" "-----"
for x in "${rows[@]}"; do
  IFS='|' read -r a b c d <<<"$x"
  printf '%-44s %-28s %-34s %s\n' "$a" "$b" "$c" "$d"
done
