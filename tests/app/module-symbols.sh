#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# The modules VRXTool loads on first use resolve against the program as it is built: every
# symbol a module leaves undefined is exported by the program or defined by a library the
# module links. (A symbol neither has makes the module fail to load, and only when the user
# first asks for what it holds.)
#   module-symbols.sh <VRXTool> <module>...
set -uo pipefail
program=$1
shift
defined() { nm -D --defined-only "$1" | awk '{ sub(/@.*/, "", $3); print $3 }'; }
failures=0
for module in "$@"; do
  missing=$(comm -23 \
    <(nm -D --undefined-only "$module" | awk '$1 == "U" { sub(/@.*/, "", $2); print $2 }' | sort -u) \
    <({ defined "$program"
        ldd "$module" | awk '/=>/ && $3 ~ /^\// { print $3 }' | while read -r lib; do defined "$lib"; done
      } | sort -u))
  if [ -n "$missing" ]; then
    echo "FAILED: $(basename "$module") needs what neither $(basename "$program") nor its libraries define:" >&2
    echo "$missing" | c++filt | sed 's/^/  /' >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
