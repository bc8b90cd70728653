#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
# VRX_SANITIZE=1 builds and runs the suite under AddressSanitizer and UBSan in build-asan/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  VRX_BUILD_DIR=$dir "$root/scripts/build.sh" -DVRX_WERROR=ON "$@"
  ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 600
}

run_suite "${VRX_BUILD_DIR:-$root/build}"
