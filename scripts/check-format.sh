#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Fails, listing them, when a C++ file under src/, tests/, sim/, bench/ or fuzz/ is not laid
# out as .clang-format says (clang-format 14). scripts/format.sh fixes them; to see what
# would change in one file: clang-format-14 --dry-run FILE.
set -euo pipefail
source "$(dirname "$0")/format-common.sh"
find_clang_format
cd "$format_root"

# One clang-format per file, in parallel; each prints the name of a file it would change.
unformatted=$(list_format_files | xargs -0 -r -n 1 -P "${VRX_JOBS:-$(nproc)}" \
  sh -c 'if ! "$0" --style=file --dry-run -Werror "$1" >/dev/null 2>&1; then echo "$1"; fi' \
  "$clang_format" | sort)

if [ -n "$unformatted" ]; then
  count=$(printf '%s\n' "$unformatted" | wc -l)
  echo "$count file(s) not formatted by .clang-format (scripts/format.sh formats them):" >&2
  sed 's/^/  /' <<<"$unformatted" >&2
  exit 1
fi
echo "Every C++ file is formatted by .clang-format."
