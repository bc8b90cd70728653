// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Readable failure output for setup records in tests.

#include <ostream>

#include "setups/SetupLine.h"

namespace vrx {

inline void PrintTo(const TSetupRecord& r, std::ostream* os) {
    // The line form shows every field, and a field without a value as nothing.
    *os << "{" << encodeSetupLine(r) << "}";
}

}  // namespace vrx
