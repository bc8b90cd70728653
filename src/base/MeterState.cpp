// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/MeterState.h"

#include <cmath>

namespace vrx {

// Turns the dB range into a power ratio: 30 dB gives 0.001, so a 100 W full scale has a 0.1 W
// floor.
void MeterState::setDynRange(double dynRange) {
    const double factor = std::pow(10.0, -0.1 * dynRange);
    fwdFloor = static_cast<double>(fwdFullScale) * factor;
    rflFloor = static_cast<double>(rflFullScale) * factor;
}

}  // namespace vrx
