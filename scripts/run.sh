#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds what it runs (VRXTool, the simulator, the help file and
# the icons; not the tests), starts the simulated meter on a pseudo-terminal and starts
# VRXTool with COM1 mapped to it. Closing VRXTool stops the simulator.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
VRX_TARGETS="VRXTool vrx-sim vrx_help vrx_desktop_files" "$root/scripts/build.sh"
build=${VRX_BUILD_DIR:-$root/build}

# The simulator's path file, its control FIFO and the link that follows its device live in
# a folder of their own. COM1 names the link, which vrx-sim points at each new device on
# replug, as udev keeps /dev/serial/by-id names: so unplug and replug find the meter again.
scratch=$(mktemp -d)
pathfile=$scratch/device
control=$scratch/control
com1=$scratch/COM1
"$build/sim/vrx-sim" --path-file "$pathfile" --link "$com1" --control "$control" &
sim=$!
trap 'kill $sim 2>/dev/null || true; wait $sim 2>/dev/null || true; rm -rf "$scratch"' EXIT
for _ in $(seq 100); do [ -s "$pathfile" ] && [ -p "$control" ] && [ -L "$com1" ] && break; sleep 0.05; done
[ -L "$com1" ] || { echo "the simulator did not start" >&2; exit 1; }
export VRXTOOL_COM1=$com1
echo "Simulated meter on $(cat "$pathfile") (COM1, through $com1). Choose COM1 in the Comm menu."
echo "Try, from another terminal (the simulator answers on this one):"
echo "  echo 'nosensor on' > $control   No Sensor (KNT Setup needs it); 'nosensor off' ends it"
echo "  echo 'fwd 75' > $control        forward 75 W ('rfl 2' for reflected)"
echo "  echo 'unplug' > $control        the cable pulled out; 'replug' puts it back (with Comm > Reconnect Automatically on, COM1 finds it)"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting VRXTool on the offscreen platform." >&2
  export QT_QPA_PLATFORM=offscreen
fi
"$build/src/app/VRXTool"
