// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the Monitor writes its numbers: each quantity with the decimals the panel gives it, in
// the unit the chart shows, with the regional decimal separator. The statistics tables, the
// cursor readout, the peak and the reference all come from here as text; the window only puts
// the text where it goes.

#include "monitor/SampleStore.h"
#include "monitor/Statistics.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

// What the chart's power axis shows (the order of its choice box).
enum class PowerScale : int { watts = 0, dbm = 1, relative = 2 };

// The full scales, in W with the offset gain applied, by which the panel chooses the decimals
// of a power. 0 where not known (before the configuration arrives, a reopened log): the
// largest power seen stands in.
struct TrendScale {
    double fwdFullScaleW = 0.0;
    double rflFullScaleW = 0.0;
};

// The decimals of a quantity as the panel shows it: a power in W as the W readout at that
// full scale (a sensor of 100 W reads 12.35), dBm and return loss 2, VSWR and rho 3, match
// efficiency 1. `largestSeen` stands in for an unknown full scale.
int quantityDecimals(Channel channel, const TrendScale& scale, double largestFwdSeen = 0.0,
                     double largestRflSeen = 0.0);
// Decimals of the relative figures: dB as dBr (2), % as match efficiency (1).
inline constexpr int relativeDbDecimals = 2;
inline constexpr int relativePercentDecimals = 1;

// `value` with exactly `decimals` decimals and `separator`; empty when it is not a number.
std::string quantityText(double value, int decimals, std::string_view separator);

// The columns of a statistics table.
inline constexpr int statisticsColumns = 6;
inline constexpr const char* statisticsColumnNames[statisticsColumns] = {"Current", "Minimum",   "Maximum",
                                                                         "Mean",    "Std. dev.", "Samples"};

struct StatisticsRow {
    std::string name;
    std::array<std::string, statisticsColumns> cells;
};

// Everything one statistics table depends on.
struct StatisticsInput {
    const std::array<RunningStats, channelCount>* stats = nullptr;
    std::optional<StoreSample> newest;  // the "Current" column
    PowerScale power = PowerScale::watts;
    std::optional<double> reference;  // W
    TrendScale scale;
    // The largest forward and reflected power seen (for decimals without a full scale).
    double largestFwd = 0.0;
    double largestRfl = 0.0;
    std::string separator = ".";
};

// The rows of a table: forward and reflected power (in dBm when the chart is in dBm), VSWR,
// return loss, match efficiency, and with a reference forward power relative to it in dB and %.
std::vector<StatisticsRow> statisticsRows(const StatisticsInput& in);

// The readout of one sample under the cursor (after its time): every quantity with its unit,
// the relative figure with a reference, "OVERRANGE" when over range; "no reading" for a gap.
std::string cursorReadout(const StoreSample& sample, const StatisticsInput& format);

// The readout of a summary of samples under the cursor: the means of its readings, as
// "mean of 128 readings: Fwd ...", with how many of them were over range; "no reading" when it
// has none.
std::string summaryReadout(const RangeSummary& summary, const StatisticsInput& format);

// "47.25 W", or for a peak whose reading was over range (its value is then the limit it was
// clipped to) "over range (120.00 W or more)"; "none yet" while there is none.
std::string peakForwardText(double peakW, bool overRange, const StatisticsInput& format);

// A file name chosen in a save dialog, with `extension` (".png") added when its last part has
// none; a name that has one keeps it.
std::string withDefaultExtension(const std::string& path, std::string_view extension);

// A Qt time pattern with milliseconds after the seconds ("h:mm:ss AP" gives "h:mm:ss.zzz AP"),
// so that two records within one second read apart and in order; a pattern without seconds
// gets them with the milliseconds after its minutes, or at its end.
std::string timePatternWithMilliseconds(const std::string& pattern);

}  // namespace vrx
