// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/TrendData.h"

#include <cmath>

namespace vrx {

// Keeps the figures that go with one stream of samples. Each added sample goes into the store and
// the count since Reset, but only one with a reading goes on to the statistics, the peak and the
// largest powers. A reset clears the statistics and the peak at once and takes its start time from
// the next sample added. The reference is a copy of one forward power, by which the relative
// figures divide.
void TrendData::add(const StoreSample& sample) {
    store.append(sample);
    if (resetPending_) {
        resetPending_ = false;
        resetMs_ = sample.utcMs;
    }
    ++samplesSinceReset_;
    if (!(sample.flags & sampleData)) return;
    newestData_ = sample;
    for (int c = 0; c < channelCount; ++c) sinceReset_[c].add(sample.values[c]);
    const double fwd = sample.values[chFwdPower];
    // Written as a negation because the peak is NaN after a reset: every comparison with NaN is
    // false, so the first finite reading is taken. A tie keeps the earlier time.
    if (std::isfinite(fwd) && !(fwd <= peakFwd_)) {
        peakFwd_ = fwd;
        peakMs_ = sample.utcMs;
        peakOverRange_ = (sample.flags & sampleFwdOverRange) != 0;
    }
    if (fwd > largestFwd_) largestFwd_ = fwd;
    if (const double rfl = sample.values[chRflPower]; rfl > largestRfl_) largestRfl_ = rfl;
}

void TrendData::resetStatistics() {
    sinceReset_ = {};
    samplesSinceReset_ = 0;
    resetPending_ = true;
    peakFwd_ = std::numeric_limits<double>::quiet_NaN();
    peakMs_ = 0;
    peakOverRange_ = false;
}

std::optional<StoreSample> TrendData::newestData() const { return newestData_; }

bool TrendData::setReference() {
    if (!newestData_) return false;
    const double fwd = newestData_->values[chFwdPower];
    if (!(fwd > 0.0) || !std::isfinite(fwd)) return false;
    reference_ = fwd;
    return true;
}

double TrendData::relativeDb(double fwdW) const {
    if (!reference_ || !(fwdW > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return 10.0 * std::log10(fwdW / *reference_);
}

double TrendData::relativePercent(double fwdW) const {
    if (!reference_) return std::numeric_limits<double>::quiet_NaN();
    return 100.0 * fwdW / *reference_;
}

}  // namespace vrx
