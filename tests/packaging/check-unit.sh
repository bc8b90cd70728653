#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the logger's service unit as the package installed it into a Debian root that has
# systemd: systemd-analyze verify takes an instance of it, its ExecStart names a program of
# the package, and the broker password reaches a service the way the unit, the manual page
# and the README say (the instance's .env file, root's and of mode 600), while a password
# file of mode 600 is out of the service user's reach. The logger runs as the unit would run
# it: its command line and environment file taken from the unit, under an unprivileged user
# id in the dialout group, against a mosquitto broker on 127.0.0.1 that wants the password.
#   check-unit.sh <root> <list of the package's files> <scratch dir>
set -euo pipefail

root=$1
files=$2
work=$3
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

unit=/usr/lib/systemd/system/vrx-logger@.service
[ -f "$root$unit" ] || fail "no $unit in the root"

echo "== systemd-analyze verify vrx-logger@hut1.service"
# The root has no man-db: the manual page is the package's own check.
if ! in_root systemd-analyze verify --man=no vrx-logger@hut1.service >"$work/verify.log" 2>&1 ||
  [ -s "$work/verify.log" ]; then
  cat "$work/verify.log"
  fail "systemd-analyze verify found fault with the unit"
fi

exec_start=$(sed -n 's/^ExecStart=//p' "$root$unit")
program=${exec_start%% *}
echo "ExecStart=$exec_start"
grep -qxF "$program" "$files" || fail "the unit starts $program, which the package does not install"
[ -x "$root$program" ] || fail "the unit starts $program, which is not executable in the root"

env_file=$(sed -n 's/^EnvironmentFile=-\{0,1\}//p' "$root$unit" | sed 's/%i/hut1/g')
[ -n "$env_file" ] || fail "the unit reads no environment file for the broker password"

echo "== the broker password through $env_file, as a service user would get it"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
password="Unit-test-secret-7"
broker=$work/broker
mkdir -p "$broker"
chmod 755 "$broker"
touch "$broker/passwords"
chmod 600 "$broker/passwords"
mosquitto_passwd -b "$broker/passwords" logger "$password" 2>/dev/null
printf 'listener %s 127.0.0.1\nallow_anonymous false\npassword_file %s\n' "$port" "$broker/passwords" >"$broker/conf"
# Started by root, the broker would change to its own user, who may not read this folder.
[ "$(id -u)" -eq 0 ] && printf 'user root\n' >>"$broker/conf"
/usr/sbin/mosquitto -c "$broker/conf" >"$broker/log" 2>&1 &
broker_pid=$!
logger_pid=
stop() {
  [ -n "$logger_pid" ] && kill "$logger_pid" 2>/dev/null && wait "$logger_pid" 2>/dev/null
  kill "$broker_pid" 2>/dev/null && wait "$broker_pid" 2>/dev/null
  rm -f "$root/etc/vrxtool/hut1.ini" "$root/etc/vrxtool/hut1.env" "$root/etc/vrxtool/hut1.password"
  rmdir "$root/etc/vrxtool" 2>/dev/null || true
  return 0
}
trap stop EXIT
for _ in $(seq 150); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

mkdir -p "$root/etc/vrxtool"
# No meter is there: its state, retained, says no_meter once the logger is connected.
cat >"$root/etc/vrxtool/hut1.ini" <<EOF
mqtt=mqtt://logger@127.0.0.1:$port/site
[meters]
m1=/dev/ttyVRX-none
EOF
install -m 600 /dev/null "$root$env_file"
echo "VRX_MQTT_PASSWORD=$password" >"$root$env_file"
install -m 600 /dev/null "$root/etc/vrxtool/hut1.password"
echo "$password" >"$root/etc/vrxtool/hut1.password"

# DynamicUser's ids lie in 61184-65519; dialout is the unit's supplementary group.
dialout=$(chroot "$root" getent group dialout | cut -d: -f3)
# A command, not a function: started in the background, its process is the logger itself.
as_service=(chroot "$root" /usr/bin/setpriv --reuid=61300 --regid=61300 --groups="$dialout" --no-new-privs
  /usr/bin/env -i PATH=/usr/bin:/bin LANG=C.UTF-8)
# systemd reads the file as root and hands its lines to the service as its environment.
mapfile -t environment < <(grep -E '^[A-Z_]+=' "$root$env_file")
command=$(echo "$exec_start" | sed 's/%i/hut1/g')
# shellcheck disable=SC2086 # the unit's command line, split as systemd splits this one
"${as_service[@]}" "${environment[@]}" $command >"$work/service.out" 2>"$work/service.err" &
logger_pid=$!
state=$(mosquitto_sub -h 127.0.0.1 -p "$port" -u logger -P "$password" -t site/m1/state -C 1 -W 20 2>&1 || true)
if [ "$state" != no_meter ]; then
  cat "$work/service.err"
  fail "the service's logger did not reach the broker with the password from $env_file (state: '$state')"
fi
echo "the service's logger published its state with the password from $env_file"
grep -qF "$password" "$work/service.err" "$work/service.out" && fail "the password was printed"
kill -TERM "$logger_pid"
code=0
wait "$logger_pid" || code=$?
[ "$code" -eq 0 ] || { cat "$work/service.err"; fail "the logger ended with $code on SIGTERM, not 0"; }
logger_pid=

# The other way, a password file only root may read, cannot work for the service's user.
if "${as_service[@]}" /usr/bin/vrx-logger --config /etc/vrxtool/hut1.ini \
  --mqtt-password-file /etc/vrxtool/hut1.password >"$work/file.out" 2>"$work/file.err"; then
  fail "the service's user read a password file of mode 600"
fi
grep -q "cannot read the password file" "$work/file.err" || {
  cat "$work/file.err"
  fail "a password file the service cannot read is not named as such"
}
echo "a password file of mode 600 is out of the service user's reach, as the manual says"
