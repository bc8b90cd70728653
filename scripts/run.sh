#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, starts the simulated meter on a pseudo-terminal and
# starts VRXTool with COM1 mapped to it. Closing VRXTool stops the simulator.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${VRX_BUILD_DIR:-$root/build}

# The simulator's path file and control FIFO live in a folder of their own.
scratch=$(mktemp -d)
pathfile=$scratch/device
control=$scratch/control
"$build/sim/vrx-sim" --path-file "$pathfile" --control "$control" &
sim=$!
trap 'kill $sim 2>/dev/null || true; rm -rf "$scratch"' EXIT
for _ in $(seq 100); do [ -s "$pathfile" ] && [ -p "$control" ] && break; sleep 0.05; done
[ -s "$pathfile" ] || { echo "the simulator did not start" >&2; exit 1; }
export VRXTOOL_COM1=$(cat "$pathfile")
echo "Simulated meter on $VRXTOOL_COM1 (COM1). Choose COM1 in the Comm menu."
echo "No Sensor (KNT Setup needs it), from another terminal: echo 'nosensor on' > $control  (and 'nosensor off')"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting VRXTool on the offscreen platform." >&2
  export QT_QPA_PLATFORM=offscreen
fi
"$build/src/app/VRXTool"
