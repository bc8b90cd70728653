#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs lintian on the .deb and fails on any error; warnings and notes are printed, so the
# test's output lists them.
#   lintian.sh <package-dir>
set -euo pipefail
deb=$(ls "$1"/vrxtool_*.deb)
if ! command -v lintian >/dev/null; then
  echo "lintian is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
out=$(lintian --fail-on error --tag-display-limit 0 --display-info "$deb" 2>&1) || status=$?
echo "$out" | grep -v '^running with root privileges' || true
exit "${status:-0}"
