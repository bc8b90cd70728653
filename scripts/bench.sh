#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Optional: builds VRXTool in release mode with the benchmarks and prints one table of
# figures, each beside the limit or reference it is held against, measured in the same run.
# Installs what is missing first (Google Benchmark and valgrind on top of the usual).
#   VRX_BENCH_CPU_SECONDS=N   length of each CPU window (default 60)
#   VRX_BENCH_BEFORE=DIR      another tree's bench build (DIR/bench/bench_app): its CPU figures
#                             with and without the Monitor, and the start-up of its
#                             DIR/src/app/VRXTool, are measured in the same run and shown beside these
#   scripts/bench.sh logger   only the logger's figures: 16 meters for 5 minutes
#   scripts/bench.sh web      only the remote view's figures (vrx-logger --http)
#   scripts/bench.sh startup  only the start-up figures (two minutes)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# On demand only, as it takes five minutes: vrx-logger with 16 simulated meters
# (scripts/bench-logger.sh; VRX_BENCH_LOGGER_SECONDS shortens it).
if [ "${1:-}" = logger ]; then
  exec "$root/scripts/bench-logger.sh" "${VRX_BENCH_BUILD_DIR:-$root/build-bench}"
fi
# The remote view's figures (scripts/bench-web.sh): about three minutes.
if [ "${1:-}" = web ]; then
  exec "$root/scripts/bench-web.sh" "${VRX_BENCH_BUILD_DIR:-$root/build-bench}"
fi
build=${VRX_BENCH_BUILD_DIR:-$root/build-bench}
cpuSeconds=${VRX_BENCH_CPU_SECONDS:-60}
all=true
[ "${1:-}" = startup ] && all=false

VRX_WITH_BENCH=1 "$root/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen
# GCC 12 at -O3 gives false -Wrestrict/-Wmaybe-uninitialized warnings in std::string code, so
# this build does not treat warnings as errors (the test build does, at -O2).
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVRX_BUILD_BENCH=ON \
  -DVRX_BUILD_TESTS=OFF -DVRX_WERROR=OFF >/dev/null
targets=(VRXTool bench_startup bench_startup_ref vrx_startup_probe)
$all && targets+=(bench_link bench_tick bench_app bench_monitor vrx_slow_sync vrx-sim)
cmake --build "$build" --parallel ${VRX_JOBS:-} --target "${targets[@]}"

bin=$build/bench
work=$(mktemp -d)
simPid=""
cleanup() {
  local code=$?
  if [ -n "$simPid" ]; then kill "$simPid" 2>/dev/null || true; fi
  if [ "$code" -ne 0 ] && [ -s "$work/stderr" ]; then
    echo "A benchmark failed; its last messages:" >&2
    grep -v 'XDG_RUNTIME_DIR\|propagateSizeHints' "$work/stderr" | tail -20 >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
results=$work/results
: >"$results"
# Each bench program prints its figures as "@ key value".
collect() { "$@" 2>>"$work/stderr" | tee -a "$work/stdout" | sed -n 's/^@ //p' >>"$results"; }
step() { echo "== $*" >&2; }

loadBefore=$(cut -d' ' -f1-3 /proc/loadavg)
if $all; then
step "framer and protocol throughput (Google Benchmark)"
"$bin/bench_link" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/link.csv" --benchmark_out_format=csv >/dev/null 2>>"$work/stderr"
# name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...: the medians.
awk -F, '$1 ~ /_median"$/ { n = $1; gsub(/"|_median/, "", n); gsub(/\//, "_", n); print "link_" n " " $6 }' \
  "$work/link.csv" >>"$results"

step "Monitor: redraw of 24 h, append, range statistics (Google Benchmark); a week-long log opened"
"$bin/bench_monitor" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/monitor.csv" --benchmark_out_format=csv >/dev/null 2>>"$work/stderr"
# Real time of the medians, in the unit each benchmark reports (ms for the redraw, us else).
awk -F, '$1 ~ /_median"$/ { n = $1; gsub(/"|_median/, "", n); print "monitor_" n " " $3 }' \
  "$work/monitor.csv" >>"$results"
for i in 1 2 3; do collect "$bin/bench_monitor" weeklog; done
collect "$bin/bench_monitor" week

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

step "fetch and send of the 20 setups at 9600 baud (5 runs)"
for i in 1 2 3 4 5; do collect "$bin/bench_app" setups; done

step "from a data reply's last byte to the readout and to the log record"
collect "$bin/bench_app" latency

fi

step "start-up to the main window shown: the program and a Qt Widgets program, 21 runs each, in turn"
startupPrograms=(program="$build/src/app/VRXTool" menubar="$bin/bench_startup_ref" bare="$bin/bench_startup_ref,--no-menu-bar")
if [ -n "${VRX_BENCH_BEFORE:-}" ]; then startupPrograms+=(before="$VRX_BENCH_BEFORE/src/app/VRXTool"); fi
collect "$bin/bench_startup" 21 "$bin/libvrx_startup_probe.so" "${startupPrograms[@]}"

if $all; then
step "display ticks over 20 s of logging while every sync of the log takes 2 s"
LD_PRELOAD="$bin/libvrx_slow_sync.so" VRX_SLOW_SYNC_MS=2000 collect "$bin/bench_app" flush 20

step "resident memory over an hour of logging, ticks driven fast"
collect "$bin/bench_app" hour

step "a settings change as the window's thread sees it: written in place against handed to the writer"
collect "$bin/bench_app" settings 50

step "CPU over ${cpuSeconds} s polling the simulated meter (vrx-sim, paced) and ${cpuSeconds} s idle"
"$build/sim/vrx-sim" --path-file "$work/simpath" >"$work/sim.out" 2>&1 &
simPid=$!
for _ in $(seq 100); do [ -s "$work/simpath" ] && break; sleep 0.1; done
collect "$bin/bench_app" cpu "$(cat "$work/simpath")" "$cpuSeconds"
step "CPU over ${cpuSeconds} s polling with the Monitor open, following"
collect "$bin/bench_app" cpu "$(cat "$work/simpath")" "$cpuSeconds" monitor
if [ -n "${VRX_BENCH_BEFORE:-}" ]; then
  step "the same two with $VRX_BENCH_BEFORE"
  for mode in "" monitor; do
    # shellcheck disable=SC2086
    "$VRX_BENCH_BEFORE/bench/bench_app" cpu "$(cat "$work/simpath")" "$cpuSeconds" $mode 2>>"$work/stderr" |
      sed -n 's/^@ /before_/p' >>"$results"
  done
fi
kill "$simPid" 2>/dev/null || true
wait "$simPid" 2>/dev/null || true
simPid=""
collect "$bin/bench_app" cpu - "$cpuSeconds"

fi

# The median of every value recorded under a key (most keys have one).
get() {
  awk -v k="$1" '$1 == k { v[n++] = $2 } END {
    if (!n) { print "nan"; exit }
    for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    print v[int(n / 2)] }' "$results"
}
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
# The median of the ratios of the n-th values under two keys: runs made in turn are compared
# with each other, so a load that comes and goes on the machine cancels out.
pairedRatio() {
  awk -v a="$1" -v b="$2" '$1 == a { x[na++] = $2 } $1 == b { y[nb++] = $2 } END {
    n = na < nb ? na : nb
    if (!n) { print "nan"; exit }
    for (i = 0; i < n; i++) r[i] = x[i] / y[i]
    for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
    print r[int(n / 2)] }' "$results"
}

rows=()
row() { rows+=("$1|$2|$3|$4"); }

if $all; then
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
      what="editor: $op 20 setups, simulator paced"
    else
      bytes=$(calc '%d' "$tx + $rx")
      what="editor: $op 20 setups, 9600 baud both ways"
    fi
    limit="$(calc '%.3f s = %d B / 960' "$extra + $bytes / $line, $bytes")"
    [ "$op" = fetch ] && limit="$limit + 2 s"
    row "$what" "$(calc '%.3f s' "$s")" "$limit" "$(calc '%+.1f %%' "100 * ($s / ($extra + $bytes / $line) - 1)")"
    link=$(get "setups_${via}_$([ "$op" = fetch ] && echo getSetup || echo storeSetup)_s")
    row "  link alone: $([ "$op" = fetch ] && echo getSetup || echo storeSetup) x 20" "$(calc '%.3f s' "$link")" \
      "$(calc '%.3f s = %d B / 960' "$bytes / $line, $bytes")" "$(calc '%+.1f %%' "100 * ($link / ($bytes / $line) - 1)")"
  done
done
opening=$(get setups_line_opening_s)
row "  editor's opening delay, show to SGET,1" "$(calc '%.3f s' "$opening")" "2.000 s (1500 + 500 ms)" \
  "$(calc '%+.1f %%' "100 * ($opening / 2 - 1)")"

row "data reply's last byte to readout (median)" "$(calc '%.0f ms' "$(get latency_readout_ms)")" "50 ms (limit)" \
  "$(calc '%.0f %% of the limit' "$(get latency_readout_ms) * 2")"
row "  the same, largest of $(calc '%d' "$(get latency_readout_samples)")" "$(calc '%.0f ms' "$(get latency_readout_max_ms)")" \
  "100 ms (limit)" "$(calc '%.0f %% of the limit' "$(get latency_readout_max_ms)")"
row "data reply's last byte to log record (median)" "$(calc '%.0f ms' "$(get latency_record_ms)")" "50 ms (limit)" \
  "$(calc '%.0f %% of the limit' "$(get latency_record_ms) * 2")"
row "  the same, largest of $(calc '%d' "$(get latency_record_samples)")" "$(calc '%.0f ms' "$(get latency_record_max_ms)")" \
  "100 ms (limit)" "$(calc '%.0f %% of the limit' "$(get latency_record_max_ms)")"

row "Monitor: redraw 24 h (172,800 x 3) at 1000 px" "$(calc '%.2f ms' "$(get monitor_BM_MonitorRedraw24h)")" "10 ms" \
  "$(calc '%.0f %% of the aim' "10 * $(get monitor_BM_MonitorRedraw24h)")"
row "Monitor: append one sample to a full store" "$(calc '%.3f us' "$(get monitor_BM_MonitorAppend)")" "5 us" \
  "$(calc '%.0f %% of the aim' "20 * $(get monitor_BM_MonitorAppend)")"
row "Monitor: statistics of a random range (1.2 M)" "$(calc '%.2f us' "$(get monitor_BM_MonitorRangeQuery)")" "50 us" \
  "$(calc '%.0f %% of the aim' "2 * $(get monitor_BM_MonitorRangeQuery)")"
row "Monitor: open a week's log (604,800 lines, median of 3)" "$(calc '%.2f s' "$(get monitor_weeklog_s)")" "2 s" \
  "$(calc '%.0f %% of the aim' "50 * $(get monitor_weeklog_s)")"
row "  peak memory while opening it" "$(calc '%.0f MB' "$(get monitor_weeklog_peak_bytes) / 1e6")" "150 MB" \
  "$(calc '%.0f %% of the aim' "$(get monitor_weeklog_peak_bytes) / 1.5e6")"
# The recording keeps the newest day whole and summaries beyond; beside it, the same week
# with every sample kept, as it was recorded before.
wd=$(get monitor_week_day_bytes)
we=$(get monitor_week_every_bytes)
row "Monitor: a week recorded, held by the store" "$(calc '%.1f MB' "$wd / 1e6")" "12 MB (aim)" \
  "$(calc '%.1f MB with every sample kept, %.1f x' "$we / 1e6, $we / $wd")"
row "  resident memory it added" "$(calc '%.1f MB' "$(get monitor_week_day_rss_bytes) / 1e6")" "12 MB (aim)" \
  "$(calc '%.1f MB with every sample kept' "$(get monitor_week_every_rss_bytes) / 1e6")"
row "  an append, on average over the week" "$(calc '%.0f ns' "$(get monitor_week_day_append_ns)")" "5 us" \
  "$(calc '%.0f ns with every sample kept' "$(get monitor_week_every_append_ns)")"

fi

sp=$(get startup_program_s)
sb=$(get startup_bare_s)
sm=$(get startup_menubar_s)
startupRef="Qt Widgets + menu bar"
row "start-up to main window painted (median of 21)" "$(calc '%.1f ms' "$sp * 1000")" "$(calc '%.1f ms' "$sm * 1000"), $startupRef" \
  "$(calc '%.2f x (aim 1.25 x), run by run' "$(pairedRatio startup_program_s startup_menubar_s)")"
if [ -n "${VRX_BENCH_BEFORE:-}" ]; then
  sx=$(get startup_before_s)
  row "  before: the build in VRX_BENCH_BEFORE" "$(calc '%.1f ms' "$sx * 1000")" "$(calc '%.1f ms' "$sm * 1000"), $startupRef" \
    "$(calc '%.2f x, run by run' "$(pairedRatio startup_before_s startup_menubar_s)")"
fi
row "  reference: the same without a menu bar" "$(calc '%.1f ms' "$sb * 1000")" "$(calc '%.1f ms' "$sm * 1000"), $startupRef" \
  "$(calc '%.2f x, run by run' "$(pairedRatio startup_bare_s startup_menubar_s)")"
rp=$(get rss_start_program_bytes)
rb=$(get rss_start_bare_bytes)
rmb=$(get rss_start_menubar_bytes)
row "resident memory a second after start" "$(calc '%.1f MB' "$rp / 1e6")" "$(calc '%.1f MB' "$rmb / 1e6"), $startupRef" \
  "$(calc '%+.1f MB (aim +4 MB)' "($rp - $rmb) / 1e6")"
if [ -n "${VRX_BENCH_BEFORE:-}" ]; then
  rx=$(get rss_start_before_bytes)
  row "  before: the build in VRX_BENCH_BEFORE" "$(calc '%.1f MB' "$rx / 1e6")" "$(calc '%.1f MB' "$rmb / 1e6"), $startupRef" \
    "$(calc '%+.1f MB' "($rx - $rmb) / 1e6")"
fi
row "  reference: the same without a menu bar" "$(calc '%.1f MB' "$rb / 1e6")" "$(calc '%.1f MB' "$rmb / 1e6"), $startupRef" \
  "$(calc '%+.1f MB' "($rb - $rmb) / 1e6")"
if $all; then
row "display tick lateness, every sync 2 s (largest)" "$(calc '%.0f ms' "$(get flush_tick_late_max_ms)")" "20 ms" \
  "$(calc '%.0f ticks of %.0f, median %.1f ms late' "$(get flush_ticks), $(get flush_expected_ticks), $(get flush_tick_late_median_ms)")"
h0=$(get rss_hour_before_bytes)
h1=$(get rss_hour_after_bytes)
row "resident memory after 1 h logging ($(get hour_records) records)" "$(calc '%.1f MB' "$h1 / 1e6")" \
  "$(calc '%.1f MB, before the hour' "$h0 / 1e6")" "$(calc '%+.0f kB' "($h1 - $h0) / 1e3")"

# What the logic alone costs a second while polling: two ticks with paint, two data replies
# through framer and protocol.
ref=$(calc '%.5f' "100 * (2 * $(get tick_us_paint) / 1e6 + 2 * 20 / $(get link_BM_Protocol_16))")
cp=$(get cpu_poll_pct)
row "CPU over $(calc '%.0f' "$(get cpu_poll_s)") s polling ($(calc '%.0f' "$(get cpu_poll_wakeups_per_s)") wake-ups/s)" \
  "$(calc '%.3f %% of a core' "$cp")" "$(calc '%.4f %%, the logic alone' "$ref")" "$(calc '%.0f x' "$cp / $ref")"
row "  wake-ups a second while polling" "$(calc '%.1f' "$(get cpu_poll_wakeups_per_s)")" "7 (limit)" \
  "$(calc '%.3f %% of a core (limit 0.08 %%)' "$cp")"
cm=$(get cpu_monitor_pct)
wp=$(get cpu_poll_wakeups_per_s)
wm=$(get cpu_monitor_wakeups_per_s)
row "CPU with the Monitor open, following" "$(calc '%.3f %% of a core' "$cm")" "$(calc '%.3f %%, polling with it closed' "$cp")" \
  "$(calc '%.1f x (aim 3 x)' "$cm / $cp")"
row "  wake-ups a second with the Monitor open" "$(calc '%.1f' "$wm")" "$(calc '%.1f, polling with it closed' "$wp")" \
  "$(calc '%.1f x (aim 3 x)' "$wm / $wp")"
if [ -n "${VRX_BENCH_BEFORE:-}" ]; then
  bp=$(get before_cpu_poll_pct)
  bm=$(get before_cpu_monitor_pct)
  row "  before: CPU with the Monitor open" "$(calc '%.3f %% of a core' "$bm")" "$(calc '%.3f %%, polling with it closed' "$bp")" \
    "$(calc '%.1f x' "$bm / $bp")"
  row "  before: wake-ups a second with it open" "$(calc '%.1f' "$(get before_cpu_monitor_wakeups_per_s)")" \
    "$(calc '%.1f, polling with it closed' "$(get before_cpu_poll_wakeups_per_s)")" \
    "$(calc '%.1f x' "$(get before_cpu_monitor_wakeups_per_s) / $(get before_cpu_poll_wakeups_per_s)")"
fi
lt=$(get monitor_BM_MonitorLiveTick)
row "Monitor: a live tick, every sample new (10 min)" "$(calc '%.0f us' "$lt")" "500 ms (the tick)" \
  "$(calc '%.2f %% of the tick' "$lt / 5000")"
ci=$(get cpu_idle_pct)
row "CPU over $(calc '%.0f' "$(get cpu_idle_s)") s idle, no port ($(calc '%.0f' "$(get cpu_idle_wakeups_per_s)") wake-ups/s)" \
  "$(calc '%.3f %% of a core' "$ci")" "$(calc '%.3f %%, polling' "$cp")" "$(calc '%.2f x' "$ci / $cp")"

fi

cp "$results" "$build/bench-results.txt"
echo
echo "$(nproc) CPUs; load average $loadBefore at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end." \
  "Times are medians; raw figures in $build/bench-results.txt."
printf '%-50s %-26s %-36s %s\n' "Figure" "Measured" "Limit / reference (same run)" "Ratio / overhead"
printf '%-50s %-26s %-36s %s\n' "------" "--------" "----------------------------" "----------------"
for x in "${rows[@]}"; do
  IFS='|' read -r a b c d <<<"$x"
  printf '%-50s %-26s %-36s %s\n' "$a" "$b" "$c" "$d"
done
