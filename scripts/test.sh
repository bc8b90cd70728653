#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, checks the layout of the C++ files (scripts/check-format.sh),
# builds with warnings as errors and runs every test: the suite,
# the same suite under AddressSanitizer and UndefinedBehaviorSanitizer (leak checking on),
# and each fuzz target for a bounded time.
#   VRX_QUICK=1           only the plain suite
#   VRX_FUZZ_SECONDS=N    seconds per fuzz target (default 60)
#   VRX_JOBS=N            parallel build and test jobs (default: every core)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen
jobs=${VRX_JOBS:-$(nproc)}

echo "== layout"
"$root/scripts/check-format.sh"

run_suite() {
  local dir=$1; shift
  VRX_BUILD_DIR=$dir "$root/scripts/build.sh" -DVRX_WERROR=ON "$@"
  ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 600
}

echo "== test suite"
run_suite "${VRX_BUILD_DIR:-$root/build}"
[ "${VRX_QUICK:-0}" = 1 ] && exit 0

echo "== test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
VRX_BUILD_TYPE=Debug run_suite "${VRX_ASAN_BUILD_DIR:-$root/build-asan}" -DVRX_SANITIZE=ON
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

echo "== fuzz targets"
"$root/scripts/fuzz.sh"
