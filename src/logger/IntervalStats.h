// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What happened between two records of a meter: every display tick's sample goes in, and a
// record takes the summary of the ticks since the one before (its own included). A record is
// a snapshot; at a long interval the peak of a minute lies between two of them, so the
// summary keeps the extremes and the mean of the powers and the worst VSWR. A tick without
// data (no sensor, no meter, the link coming up) is a gap: it gives no value and is counted.
// The values are the sample's own, so a reading over range counts at its limit times the
// offset gain, as the log writes it.

#include "base/MeterSample.h"

#include <cstddef>

namespace vrx::logger {

struct IntervalSummary {
    std::size_t samples = 0;    // ticks with data
    std::size_t gaps = 0;       // ticks without data
    std::size_t overRange = 0;  // ticks with data whose "Overrange" was lit
    // NaN where no tick gave a finite value.
    double fwdMin = MeterSample::noValue;
    double fwdMax = MeterSample::noValue;
    double fwdMean = MeterSample::noValue;
    double rflMin = MeterSample::noValue;
    double rflMax = MeterSample::noValue;
    double rflMean = MeterSample::noValue;
    double vswrMax = MeterSample::noValue;
};

class IntervalStats {
public:
    // Ticks before the first data tick belong to no interval: the start of the logger or of
    // its link is no gap in a series that has not begun.
    void add(const MeterSample& sample);
    // The summary since the last take, and a fresh start.
    IntervalSummary take();

private:
    struct Range {
        double min = 0, max = 0, sum = 0;
        std::size_t count = 0;
        void add(double v);
    };
    bool begun_ = false;
    std::size_t samples_ = 0;
    std::size_t gaps_ = 0;
    std::size_t overRange_ = 0;
    Range fwd_, rfl_, vswr_;
};

}  // namespace vrx::logger
