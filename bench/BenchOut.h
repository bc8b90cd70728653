// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The figures the bench programs hand to scripts/bench.sh: one line "@ key value" each on
// standard output, whatever else the program prints.

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace vrx::bench {

inline void result(std::string_view key, double value) {
    std::printf("@ %.*s %.6g\n", static_cast<int>(key.size()), key.data(), value);
    std::fflush(stdout);
}

// Monotonic seconds, comparable across processes (CLOCK_MONOTONIC).
inline double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace vrx::bench
