// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/IntervalStats.h"

#include <cmath>

namespace vrx::logger {

// Folds the ticks between two records into counters and three running ranges, which take() turns
// into one summary and clears. Non-finite values are skipped range by range, so a NaN VSWR still
// leaves that tick's powers counted. The first value sets both extremes, because the zeros of an
// empty Range are no readings.
void IntervalStats::Range::add(double v) {
    if (!std::isfinite(v)) return;
    if (count == 0 || v < min) min = v;
    if (count == 0 || v > max) max = v;
    sum += v;
    ++count;
}

void IntervalStats::add(const MeterSample& sample) {
    if (sample.commState != commData) {
        if (begun_) ++gaps_;
        return;
    }
    begun_ = true;
    ++samples_;
    if (sample.fwdAboveFullScale || sample.rflOverRange) ++overRange_;
    fwd_.add(sample.fwdPower);
    rfl_.add(sample.rflPower);
    vswr_.add(sample.vswr);
}

IntervalSummary IntervalStats::take() {
    IntervalSummary s;
    s.samples = samples_;
    s.gaps = gaps_;
    s.overRange = overRange_;
    if (fwd_.count > 0) {
        s.fwdMin = fwd_.min;
        s.fwdMax = fwd_.max;
        s.fwdMean = fwd_.sum / static_cast<double>(fwd_.count);
    }
    if (rfl_.count > 0) {
        s.rflMin = rfl_.min;
        s.rflMax = rfl_.max;
        s.rflMean = rfl_.sum / static_cast<double>(rfl_.count);
    }
    if (vswr_.count > 0) s.vswrMax = vswr_.max;
    // begun_ stays set, so ticks without data right after a record still count as gaps.
    samples_ = gaps_ = overRange_ = 0;
    fwd_ = rfl_ = vswr_ = Range{};
    return s;
}

}  // namespace vrx::logger
