// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Running statistics of one quantity: count, minimum, maximum, mean and standard deviation.
// The mean and the sum of squared deviations follow Welford's update, and two partial
// results combine with Chan's formula, so a million nearly equal values (50 W +- 1 µW) give
// their true deviation instead of the cancellation noise of a plain sum of squares.

#include <cmath>
#include <cstdint>
#include <limits>

namespace vrx {

struct RunningStats {
    std::uint64_t count = 0;
    double mean = 0.0;
    double m2 = 0.0;  // sum of squared deviations from the mean
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();

    // Values that are not finite (gaps, a VSWR of full reflection) are not counted.
    void add(double x) {
        if (!std::isfinite(x)) return;
        ++count;
        const double delta = x - mean;
        mean += delta / static_cast<double>(count);
        m2 += delta * (x - mean);
        if (x < min) min = x;
        if (x > max) max = x;
    }

    void merge(const RunningStats& o) {
        if (o.count == 0) return;
        if (count == 0) {
            *this = o;
            return;
        }
        const double n = static_cast<double>(count) + static_cast<double>(o.count);
        const double delta = o.mean - mean;
        mean += delta * (static_cast<double>(o.count) / n);
        m2 += o.m2 + delta * delta * (static_cast<double>(count) * static_cast<double>(o.count) / n);
        count += o.count;
        if (o.min < min) min = o.min;
        if (o.max > max) max = o.max;
    }

    bool empty() const { return count == 0; }
    // NaN while empty.
    double meanOrNaN() const { return count ? mean : std::numeric_limits<double>::quiet_NaN(); }
    double minOrNaN() const { return count ? min : std::numeric_limits<double>::quiet_NaN(); }
    double maxOrNaN() const { return count ? max : std::numeric_limits<double>::quiet_NaN(); }
    // The population standard deviation (of the values seen, not an estimate of a wider
    // population); 0 for one value, NaN for none.
    double stdDev() const {
        if (count == 0) return std::numeric_limits<double>::quiet_NaN();
        return std::sqrt(m2 / static_cast<double>(count));
    }
};

}  // namespace vrx
