#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# On demand: vrx-logger with 16 simulated meters (paced at 9600 baud) at one record a second
# each, logging to files and publishing to a local mosquitto broker, for a while (default
# 300 s). Prints the logger's CPU as a % of one core and its resident memory, and checks that
# every meter kept its pace. Called by scripts/bench.sh logger, or on its own:
#   scripts/bench-logger.sh [BUILD_DIR]
#   VRX_BENCH_LOGGER_SECONDS=N   length of the measured window (default 300)
#   VRX_BENCH_LOGGER_METERS=N    simulated meters (default 16)
#   VRX_BENCH_LOGGER=PATH        the vrx-logger to measure (default: the one built here), so
#                                that two builds can be measured side by side
# Also prints how old each record's reading is: from the last byte of the data reply that
# the simulator sent to the time the record carries.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VRX_BENCH_BUILD_DIR:-$root/build-bench}}
seconds=${VRX_BENCH_LOGGER_SECONDS:-300}
meters=${VRX_BENCH_LOGGER_METERS:-16}
warmup=10

if [ ! -x "$build/src/logger/vrx-logger" ] || [ ! -x "$build/sim/vrx-sim" ]; then
  "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVRX_BUILD_TESTS=OFF -DVRX_WERROR=OFF >/dev/null
fi
cmake --build "$build" --parallel "${VRX_JOBS:-$(nproc)}" --target vrx-logger vrx-sim >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A port nobody uses: the broker is tried on a few at random until one starts.
port=""
for _ in $(seq 10); do
  candidate=$(( 20000 + RANDOM % 40000 ))
  {
    echo "listener $candidate 127.0.0.1"
    echo "allow_anonymous true"
    echo "user $(id -un)"
  } >"$work/broker.conf"
  /usr/sbin/mosquitto -c "$work/broker.conf" >"$work/broker.log" 2>&1 &
  broker=$!
  for _ in $(seq 50); do
    if mosquitto_sub -h 127.0.0.1 -p "$candidate" -t '$SYS/broker/version' -C 1 -W 1 >/dev/null 2>&1; then
      port=$candidate
      break
    fi
    kill -0 "$broker" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$port" ]; then pids+=("$broker"); break; fi
  kill "$broker" 2>/dev/null || true
done
[ -n "$port" ] || { echo "mosquitto did not start:" >&2; cat "$work/broker.log" >&2; exit 1; }
# A subscriber, so that the broker delivers every message somewhere.
mosquitto_sub -h 127.0.0.1 -p "$port" -t 'bench/#' -q 1 >"$work/messages" 2>/dev/null &
pids+=($!)

args=()
for i in $(seq 1 "$meters"); do
  "$build/sim/vrx-sim" --path-file "$work/sim$i.path" --reply-log "$work/sim$i.replies" >/dev/null 2>&1 &
  pids+=($!)
done
for i in $(seq 1 "$meters"); do
  for _ in $(seq 100); do [ -s "$work/sim$i.path" ] && break; sleep 0.1; done
  args+=(--meter "m$i=$(cat "$work/sim$i.path")")
done
mkdir "$work/logs"
"${VRX_BENCH_LOGGER:-$build/src/logger/vrx-logger}" "${args[@]}" --interval 1 --csv "$work/logs" \
  --mqtt "mqtt://127.0.0.1:$port/bench" --stdout jsonl >"$work/logger.out" 2>"$work/logger.err" &
logger=$!
pids+=($logger)

ticks=$(getconf CLK_TCK)
cpuTicks() { awk '{ print $14 + $15 }' "/proc/$logger/stat"; }
rssKb() { awk '/^VmRSS:/ { print $2 }' "/proc/$logger/status"; }
records() { cat "$work"/logs/*.csv 2>/dev/null | wc -l; }

loadBefore=$(cut -d' ' -f1-3 /proc/loadavg)
echo "== vrx-logger: $meters meters, 1 record/s each, ${seconds} s after ${warmup} s of start-up" >&2
sleep "$warmup"
c0=$(cpuTicks)
r0=$(records)
t0=$(date +%s.%N)
rssMax=0
elapsed=0
while [ "$elapsed" -lt "$seconds" ]; do
  step=$(( seconds - elapsed < 10 ? seconds - elapsed : 10 ))
  sleep "$step"
  elapsed=$(( elapsed + step ))
  kill -0 "$logger" 2>/dev/null || { echo "vrx-logger ended early:" >&2; cat "$work/logger.err" >&2; exit 1; }
  r=$(rssKb)
  [ "$r" -gt "$rssMax" ] && rssMax=$r
done
c1=$(cpuTicks)
r1=$(records)
t1=$(date +%s.%N)
rssEnd=$(rssKb)
kill -TERM "$logger"
wait "$logger" || true

wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
cpu=$(awk -v c=$((c1 - c0)) -v t="$ticks" -v w="$wall" 'BEGIN { printf "%.3f", 100 * c / t / w }')
rate=$(awk -v n=$((r1 - r0)) -v w="$wall" -v m="$meters" 'BEGIN { printf "%.3f", n / w / m }')
messages=$(wc -l <"$work/messages")
# Each record's age: its time less the end of the latest reply its meter's simulator had sent
# by then.
read -r ageMedian ageMax ageCount < <(/usr/bin/python3 - "$work" "$meters" <<'PY'
import bisect, datetime, json, sys
work, meters = sys.argv[1], int(sys.argv[2])
replies = {}
for i in range(1, meters + 1):
    with open(f"{work}/sim{i}.replies") as f:
        replies[f"m{i}"] = sorted(int(line.split()[0]) for line in f if line.strip())
ages = []
with open(f"{work}/logger.out") as f:
    for line in f:
        try:
            record = json.loads(line)
        except ValueError:
            continue
        t = datetime.datetime.strptime(record["time"], "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=datetime.timezone.utc)
        ms = int(t.timestamp() * 1000 + 0.5)
        sent = replies.get(record.get("meter"), [])
        k = bisect.bisect_right(sent, ms)
        if k:
            ages.append(ms - sent[k - 1])
ages.sort()
if ages:
    print(ages[len(ages) // 2], ages[-1], len(ages))
else:
    print("- - 0")
PY
)
echo "@ logger_meters $meters"
echo "@ logger_seconds $wall"
echo "@ logger_cpu_pct $cpu"
echo "@ logger_rss_max_kb $rssMax"
echo "@ logger_rss_end_kb $rssEnd"
echo "@ logger_records_per_meter_s $rate"
echo "@ logger_messages $messages"
echo "@ logger_record_age_median_ms $ageMedian"
echo "@ logger_record_age_max_ms $ageMax"
echo "$(nproc) CPUs; load average $loadBefore at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end."
printf '%-50s %-26s %-36s\n' "Figure" "Measured" "Aim"
printf '%-50s %-26s %-36s\n' "vrx-logger CPU, $meters meters, $(printf %.0f "$wall") s" "$cpu % of a core" "under 2 %"
printf '%-50s %-26s %-36s\n' "vrx-logger resident memory, largest / at the end" \
  "$(awk -v a="$rssMax" -v b="$rssEnd" 'BEGIN { printf "%.1f / %.1f MB", a / 1024, b / 1024 }')" "under 40 MB"
printf '%-50s %-26s %-36s\n' "records a second per meter" "$rate" "1"
printf '%-50s %-26s %-36s\n' "messages the subscriber received" "$messages" "every record (and states)"
printf '%-50s %-26s %-36s\n' "age of a record's reading, median / largest" "$ageMedian / $ageMax ms ($ageCount)" "median at most 50 ms"
if [ -s "$work/logger.err" ]; then echo "vrx-logger said:" >&2; cat "$work/logger.err" >&2; fi
