// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One source of samples as the Monitor shows it (the live samples, or a reopened log): the
// store, the statistics since Reset with the peak hold of forward power, and the relative
// reference.

#include "monitor/SampleStore.h"
#include "monitor/Statistics.h"
#include "monitor/TrendFormat.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace vrx {

class TrendData {
public:
    explicit TrendData(std::size_t capacity = SampleStore::defaultCapacity,
                       std::int64_t detailMs = SampleStore::everySample)
        : store(capacity, detailMs) {}

    // Stores the sample and counts it since Reset.
    void add(const StoreSample& sample);
    // Starts the statistics since Reset and the peak hold afresh from the next sample.
    void resetStatistics();

    // "Set Reference": the newest forward power becomes the reference. False (and nothing
    // changes) when there is none above zero to take.
    bool setReference();
    void clearReference() { reference_.reset(); }
    // The reference in W while one is set.
    std::optional<double> reference() const { return reference_; }
    // Forward power relative to the reference, in dB and in %; NaN without one.
    double relativeDb(double fwdW) const;
    double relativePercent(double fwdW) const;

    SampleStore store;

    const std::array<RunningStats, channelCount>& sinceReset() const { return sinceReset_; }
    std::uint64_t samplesSinceReset() const { return samplesSinceReset_; }
    std::int64_t resetMs() const { return resetMs_; }
    // The highest forward power since Reset and when it was; NaN and 0 while none.
    double peakFwd() const { return peakFwd_; }
    std::int64_t peakMs() const { return peakMs_; }
    // The peak's reading was over range (the peak is then the limit it was clipped to).
    bool peakOverRange() const { return peakOverRange_; }
    // The largest forward and reflected power stored so far (Reset does not forget them):
    // the decimals of powers follow them while no full scale is known.
    double largestFwd() const { return largestFwd_; }
    double largestRfl() const { return largestRfl_; }
    // The meter's full scales, for the decimals of powers; a log has none.
    TrendScale scale;
    // The newest sample with a reading, if any is stored.
    std::optional<StoreSample> newestData() const;

private:
    std::array<RunningStats, channelCount> sinceReset_{};
    std::uint64_t samplesSinceReset_ = 0;
    std::int64_t resetMs_ = 0;
    bool resetPending_ = true;
    double peakFwd_ = std::numeric_limits<double>::quiet_NaN();
    std::int64_t peakMs_ = 0;
    bool peakOverRange_ = false;
    double largestFwd_ = 0.0;
    double largestRfl_ = 0.0;
    std::optional<double> reference_;
    std::optional<StoreSample> newestData_;
};

}  // namespace vrx
