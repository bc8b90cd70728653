// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Version.h"

namespace vrx {

// The texts are constants, built before any window exists; this checks at compile time that
// the build's project version is the one the About box and the release date belong to.
static_assert(versionNumber == "1.1.0.0", "the About box date belongs to release 1.1.0.0");
static_assert(versionText == "Version 1.1.0.0");

}  // namespace vrx
