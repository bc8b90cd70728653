#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# appstreamcli validate --pedantic on a software-centre entry; extra arguments (--no-net) go
# before the file. AppStream 1.0 (Debian 13) warns of an entry without a homepage; the
# project has none unless the distributor gives one (VRX_HOMEPAGE), so for an entry without
# it that warning is taken as a note. AppStream 0.16 (Debian 12) does not ask for one.
#   appstream-validate.sh [options...] <metainfo.xml>
set -euo pipefail
file=${*: -1}
args=("${@:1:$#-1}")
version=$(appstreamcli --version | sed -n 's/.*version: *\([0-9][0-9]*\)\..*/\1/p')
if [ "${version:-0}" -ge 1 ] && ! grep -q '<url type="homepage">' "$file"; then
  args+=(--override=url-homepage-missing=info)
fi
exec appstreamcli validate --pedantic "${args[@]}" "$file"
