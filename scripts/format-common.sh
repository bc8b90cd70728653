# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Sourced by scripts/format.sh and scripts/check-format.sh: which clang-format to run and
# which files it lays out. The layout is the one clang-format 14 gives with .clang-format;
# another version lays out some lines differently, so none other is used.

format_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
format_dirs=(src tests sim bench fuzz)

# Sets clang_format to a clang-format of version 14, or fails saying how to get one.
find_clang_format() {
  local candidate
  for candidate in "${VRX_CLANG_FORMAT:-}" clang-format-14 clang-format; do
    [ -n "$candidate" ] || continue
    command -v "$candidate" >/dev/null 2>&1 || continue
    if "$candidate" --version 2>/dev/null | grep -Eq 'version 14\.'; then
      clang_format=$candidate
      return 0
    fi
  done
  echo "No clang-format of version 14 found (run scripts/install-deps.sh, or set" \
    "VRX_CLANG_FORMAT to one)." >&2
  return 1
}

# Prints, NUL-separated and sorted, every C++ file under the formatted folders.
list_format_files() {
  (cd "$format_root" &&
    find "${format_dirs[@]}" -type f \
      \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print0 |
    sort -z)
}
