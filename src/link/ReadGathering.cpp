// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ReadGathering.h"

#include <algorithm>

namespace vrx {

double ReadGathering::started(double now, unsigned char first, std::size_t count) {
    gathering_ = true;
    first_ = first;
    bytes_ = 0;
    const std::size_t expected = lastLength_[first];
    if (expected <= count) return now + checkMs;
    // The rest of it at the line's rate, and half a byte for the last one to be in.
    const double rest = (static_cast<double>(expected - count) + 0.5) * byteMs_;
    return now + std::min(rest, longestWaitMs);
}

std::optional<double> ReadGathering::read(double now, std::size_t count, bool complete) {
    if (!gathering_) return std::nullopt;
    bytes_ += count;
    if (complete) {
        lastLength_[first_] = bytes_;
        gathering_ = false;
        return std::nullopt;
    }
    return now + checkMs;
}

}  // namespace vrx
