#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and makes the Debian package of VRXTool:
# build/vrxtool_<version>_<arch>.deb (or in $VRX_BUILD_DIR). Install it with
#   sudo apt install ./build/vrxtool_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VRX_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
(cd "$build" && cpack -G DEB)
ls "$build"/vrxtool_*.deb
