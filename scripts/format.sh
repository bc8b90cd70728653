#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Formats in place, with clang-format 14 and .clang-format, every C++ file under src/,
# tests/, sim/, bench/ and fuzz/. scripts/check-format.sh (run by scripts/test.sh) fails
# while any of them is not.
set -euo pipefail
source "$(dirname "$0")/format-common.sh"
find_clang_format
cd "$format_root"
list_format_files | xargs -0 -r -n 16 -P "${VRX_JOBS:-$(nproc)}" "$clang_format" --style=file -i
echo "Formatted the C++ files under ${format_dirs[*]}."
