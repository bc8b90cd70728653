#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages (Debian 12 or 13) VRXTool needs to build, run and test, skipping those present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  locales
  qt6-base-dev qt6-serialport-dev qt6-svg-dev libgl-dev
  libgtest-dev libgmock-dev googletest
  fonts-liberation fonts-dejavu-core
  fp-utils libchm-dev libchm-bin
  clang libclang-rt-dev clang-format reuse
  libqcustomplot-dev libqcustomplot2.1-qt6
  ser2net
  dpkg-dev file lintian desktop-file-utils appstream debootstrap
  libmosquitto-dev mosquitto mosquitto-clients openssl
  nlohmann-json3-dev python3-jinja2 prometheus-cpp-dev libjs-dygraphs
  prometheus chromium chromium-driver python3-selenium
)
if [ "${VRX_WITH_BENCH:-0}" = 1 ]; then
  packages+=(libbenchmark-dev valgrind)
fi
# The load of scripts/stress-tests.sh, which sets this when stress-ng is missing.
if [ "${VRX_WITH_STRESS:-0}" = 1 ]; then
  packages+=(stress-ng)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if ! $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
