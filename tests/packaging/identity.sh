#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# The package's identity files as a distributor's options make them, and as they are made
# without: the software-centre entry stays valid, the maintainer, homepage and screenshot
# appear where they belong and nowhere when unset, and a malformed value stops the build.
#   identity.sh <source-dir> <scratch-dir>
set -euo pipefail
src=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
make_files() {
  local out=$1
  shift
  mkdir -p "$out"
  cmake "$@" -DVRX_IDENTITY_OUT="$out" -P "$src/packaging/Identity.cmake"
}
metainfo=org.orvelo.vrxtool.metainfo.xml
validate=$(dirname "$0")/appstream-validate.sh

# Unset: the neutral maintainer, no address at all besides the copyright format's.
make_files "$scratch/default"
grep -qx ' -- VRXTool maintainers <maintainers@vrxtool.localhost>  .*' "$scratch/default/changelog" ||
  fail "the changelog's trailer does not name the neutral maintainer"
grep -n 'https\?://' "$scratch/default/$metainfo" "$scratch/default/changelog" && fail "an address without an option set"
sed -n '2,/^$/p' "$scratch/default/copyright" | grep -E '^(Source|Upstream-Contact):' && fail "the copyright names a source"
grep -q '@VRX_' "$scratch/default/"* && fail "a placeholder left in the default files"
grep -qx 'License: GPL-3.0-or-later' "$scratch/default/copyright" || fail "copyright names no GPL-3.0-or-later"
"$validate" "$scratch/default/$metainfo" || fail "the default entry, with network checks"

# Set: each in its place, escaped for XML, the copyright's header still one paragraph.
make_files "$scratch/set" -DVRX_MAINTAINER="Jane Roe <jane@example.org>" \
  -DVRX_HOMEPAGE="https://example.org/vrxtool/?v=1&lang=en" -DVRX_SCREENSHOT_BASE_URL=https://example.org/shots/
grep -qx ' -- Jane Roe <jane@example.org>  .*' "$scratch/set/changelog" || fail "the maintainer is not the changelog's"
grep -qF '<url type="homepage">https://example.org/vrxtool/?v=1&amp;lang=en</url>' "$scratch/set/$metainfo" ||
  fail "the homepage is not in the entry"
grep -qF '<image type="source">https://example.org/shots/main-window.png</image>' "$scratch/set/$metainfo" ||
  fail "the screenshot is not in the entry"
sed -n '1,/^$/p' "$scratch/set/copyright" | grep -qx 'Source: https://example.org/vrxtool/?v=1&lang=en' ||
  fail "the homepage is not the copyright's Source"
"$validate" --no-net "$scratch/set/$metainfo" || fail "the entry with every option set"

# Malformed values are refused, with the option's name.
while IFS='|' read -r option value; do
  if out=$(make_files "$scratch/bad" "-D$option=$value" 2>&1); then
    fail "$option=$value was taken"
  elif ! grep -q "$option" <<<"$out"; then
    fail "$option=$value was refused without naming the option: $out"
  fi
done <<'CASES'
VRX_MAINTAINER|jane@example.org
VRX_MAINTAINER|Jane Roe <jane>
VRX_MAINTAINER|<jane@example.org>
VRX_HOMEPAGE|example.org/vrxtool
VRX_HOMEPAGE|https://example.org/a b
VRX_SCREENSHOT_BASE_URL|ftp://example.org/shots
VRX_SCREENSHOT_BASE_URL|https://example.org/"x"
CASES

[ "$failures" -eq 0 ] || exit 1
echo "identity files as expected, with and without the options"
