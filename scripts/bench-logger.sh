#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# On demand: vrx-logger with 1, 4, 16 and 64 simulated meters (paced at 9600 baud) at one
# record a second each, logging to files and publishing to a local mosquitto broker, for a
# while (default 300 s each). Prints the logger's CPU as a % of one core (in all and per
# meter), its wake-ups, its resident memory, and checks that every meter kept its pace.
# Called by scripts/bench.sh logger, or on its own:
#   scripts/bench-logger.sh [BUILD_DIR]
#   VRX_BENCH_LOGGER_SECONDS=N   length of each measured window (default 300)
#   VRX_BENCH_LOGGER_METERS="N.."  simulated meters, one run each (default "1 4 16 64")
#   VRX_BENCH_LOGGER=PATH        another vrx-logger, measured at the same time as the one built
#                                here, each with meters and a subscriber of its own, so that
#                                two builds are compared under the same load
# Also prints how old each reading is, from the last byte of the data reply that the
# simulator sent: to the time the record carries, and to the MQTT message's arrival at a
# subscriber of the broker.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VRX_BENCH_BUILD_DIR:-$root/build-bench}}
seconds=${VRX_BENCH_LOGGER_SECONDS:-300}
counts=${VRX_BENCH_LOGGER_METERS:-1 4 16 64}
warmup=10

if [ ! -x "$build/src/logger/vrx-logger" ] || [ ! -x "$build/sim/vrx-sim" ]; then
  "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVRX_BUILD_TESTS=OFF -DVRX_WERROR=OFF >/dev/null
fi
cmake --build "$build" --parallel "${VRX_JOBS:-$(nproc)}" --target vrx-logger vrx-sim >/dev/null

builds=("here=$build/src/logger/vrx-logger")
[ -n "${VRX_BENCH_LOGGER:-}" ] && builds+=("other=$VRX_BENCH_LOGGER")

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

ticks=$(getconf CLK_TCK)
cpuTicks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rssKb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
# Every thread's context switches: each is a wake-up of that thread.
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { n += $2 } END { print n + 0 }'; }
records() { cat "$1"/logs/*.csv 2>/dev/null | wc -l; }

# Starts one logger with its own simulators, log folder, topic prefix and subscriber in $2.
launch() {
  local binary=$1 dir=$2 meters=$3 prefix=$4 args=() i
  mkdir -p "$dir/logs"
  # The subscriber stamps each message as it arrives (Unix time, ns).
  mosquitto_sub -h 127.0.0.1 -p "$port" -t "$prefix/#" -q 1 -F '%U %t %p' >"$dir/messages" 2>/dev/null &
  pids+=($!)
  for i in $(seq 1 "$meters"); do
    "$build/sim/vrx-sim" --path-file "$dir/sim$i.path" --reply-log "$dir/sim$i.replies" >/dev/null 2>&1 &
    pids+=($!)
  done
  for i in $(seq 1 "$meters"); do
    for _ in $(seq 100); do [ -s "$dir/sim$i.path" ] && break; sleep 0.1; done
    args+=(--meter "m$i=$(cat "$dir/sim$i.path")")
  done
  "$binary" "${args[@]}" --interval 1 --csv "$dir/logs" --mqtt "mqtt://127.0.0.1:$port/$prefix" --stdout jsonl \
    >"$dir/logger.out" 2>"$dir/logger.err" &
  echo $! >"$dir/pid"
  pids+=($!)
}

# Ages of the readings in $1 taken from $3 to $4 (s since 1970): to the record's own time, and
# to the message's arrival. Start-up, before the ticks follow the replies, is left out.
ages() {
  /usr/bin/python3 - "$1" "$2" "$3" "$4" <<'PY'
import bisect, datetime, json, sys
work, meters = sys.argv[1], int(sys.argv[2])
window = (float(sys.argv[3]) * 1000, float(sys.argv[4]) * 1000)
replies = {}
for i in range(1, meters + 1):
    with open(f"{work}/sim{i}.replies") as f:
        replies[f"m{i}"] = sorted(int(line.split()[0]) for line in f if line.strip())
def ms_of(text):
    t = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=datetime.timezone.utc)
    return int(t.timestamp() * 1000 + 0.5)
def reply_before(meter, ms):
    sent = replies.get(meter, [])
    k = bisect.bisect_right(sent, ms)
    return sent[k - 1] if k else None
record_ages, message_ages = [], []
with open(f"{work}/logger.out") as f:
    for line in f:
        try:
            record = json.loads(line)
            ms = ms_of(record["time"])
        except (ValueError, KeyError):
            continue
        r = reply_before(record.get("meter"), ms)
        if r is not None and window[0] <= ms <= window[1]:
            record_ages.append(ms - r)
with open(f"{work}/messages") as f:
    for line in f:
        parts = line.split(" ", 2)
        if len(parts) < 3 or not parts[1].endswith("/reading"):
            continue
        try:
            arrived = float(parts[0]) * 1000
            ms = ms_of(json.loads(parts[2])["time"])
        except (ValueError, KeyError):
            continue
        r = reply_before(parts[1].split("/")[-2], ms)
        if r is not None and window[0] <= ms <= window[1]:
            message_ages.append(arrived - r)
def figures(a):
    a.sort()
    return f"{a[len(a) // 2]:.1f} {a[-1]:.1f} {len(a)}" if a else "- - 0"
print(figures(record_ages), figures(message_ages))
PY
}

loadBefore=$(cut -d' ' -f1-3 /proc/loadavg)
rows=()
for meters in $counts; do
  names=()
  for b in "${builds[@]}"; do
    name=${b%%=*}
    launch "${b#*=}" "$work/$name$meters" "$meters" "bench-$name$meters"
    names+=("$name")
  done
  echo "== vrx-logger: $meters meters, 1 record/s each, ${seconds} s after ${warmup} s of start-up (${names[*]})" >&2
  sleep "$warmup"
  for name in "${names[@]}"; do
    d=$work/$name$meters
    p=$(cat "$d/pid")
    kill -0 "$p" 2>/dev/null || { echo "vrx-logger ($name) ended early:" >&2; cat "$d/logger.err" >&2; exit 1; }
    echo "$(cpuTicks "$p") $(switches "$p") $(records "$d")" >"$d/start"
  done
  t0=$(date +%s.%N)
  elapsed=0
  while [ "$elapsed" -lt "$seconds" ]; do
    step=$(( seconds - elapsed < 10 ? seconds - elapsed : 10 ))
    sleep "$step"
    elapsed=$(( elapsed + step ))
    for name in "${names[@]}"; do
      d=$work/$name$meters
      p=$(cat "$d/pid")
      kill -0 "$p" 2>/dev/null || { echo "vrx-logger ($name) ended early:" >&2; cat "$d/logger.err" >&2; exit 1; }
      r=$(rssKb "$p")
      [ "$r" -gt "$(cat "$d/rss" 2>/dev/null || echo 0)" ] && echo "$r" >"$d/rss"
    done
  done
  for name in "${names[@]}"; do
    d=$work/$name$meters
    echo "$(cpuTicks "$(cat "$d/pid")") $(switches "$(cat "$d/pid")") $(records "$d")" >"$d/end"
  done
  t1=$(date +%s.%N)
  wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  for name in "${names[@]}"; do
    d=$work/$name$meters
    p=$(cat "$d/pid")
    kill -TERM "$p"
    wait "$p" || true
    read -r c0 s0 r0 <"$d/start"
    read -r c1 s1 r1 <"$d/end"
    cpu=$(awk -v c=$((c1 - c0)) -v t="$ticks" -v w="$wall" 'BEGIN { printf "%.3f", 100 * c / t / w }')
    wake=$(awk -v s=$((s1 - s0)) -v w="$wall" 'BEGIN { printf "%.1f", s / w }')
    rate=$(awk -v n=$((r1 - r0)) -v w="$wall" -v m="$meters" 'BEGIN { printf "%.3f", n / w / m }')
    messages=$(wc -l <"$d/messages")
    read -r recMedian recMax recCount msgMedian msgMax msgCount < <(ages "$d" "$meters" "$t0" "$t1")
    k=${name}_$meters
    echo "@ logger_${k}_seconds $wall"
    echo "@ logger_${k}_cpu_pct $cpu"
    echo "@ logger_${k}_wakeups_per_s $wake"
    echo "@ logger_${k}_rss_max_kb $(cat "$d/rss")"
    echo "@ logger_${k}_records_per_meter_s $rate"
    echo "@ logger_${k}_messages $messages"
    echo "@ logger_${k}_record_age_median_ms $recMedian"
    echo "@ logger_${k}_record_age_max_ms $recMax"
    echo "@ logger_${k}_message_age_median_ms $msgMedian"
    echo "@ logger_${k}_message_age_max_ms $msgMax"
    label=$([ "$name" = here ] && echo "" || echo " (other build)")
    rows+=("vrx-logger, $meters meters$label|$(printf '%s %% of a core, %.3f %%/meter' "$cpu" "$(awk -v c="$cpu" -v m="$meters" 'BEGIN { print c / m }')")|$wake wake-ups/s, $(awk -v a="$(cat "$d/rss")" 'BEGIN { printf "%.1f MB", a / 1024 }')|$rate records/s/meter")
    rows+=("  reply to record time, median / largest|$recMedian / $recMax ms ($recCount)|median at most 50 ms|")
    rows+=("  reply to MQTT message at a subscriber|$msgMedian / $msgMax ms ($msgCount)|median 15 ms, largest 40 ms|$messages messages")
    if [ -s "$d/logger.err" ]; then echo "vrx-logger ($name, $meters meters) said:" >&2; cat "$d/logger.err" >&2; fi
  done
done
echo "$(nproc) CPUs; load average $loadBefore at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end; ${seconds} s each."
printf '%-46s %-36s %-32s %s\n' "Figure" "Measured" "Also / aim" ""
for x in "${rows[@]}"; do
  IFS='|' read -r a b c e <<<"$x"
  printf '%-46s %-36s %-32s %s\n' "$a" "$b" "$c" "$e"
done
