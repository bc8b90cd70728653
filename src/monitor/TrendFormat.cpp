// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/TrendFormat.h"

#include "base/MeterState.h"
#include "display/Conversions.h"
#include "display/DisplayModel.h"
#include "display/FixedText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vrx {

namespace {

// Turns samples, running statistics and range summaries into the text shown for them. Decimals
// come from quantityDecimals and digits from quantityText, where a value that is not finite gives
// empty text; cursorReadout shows that as a dash. summaryReadout puts the means of a range into a
// made-up sample, so that cursorReadout words both kinds of readout. The last two functions
// complete a file name and a time pattern. Nothing here is remembered from one call to the next.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The W readout's decimals at a full scale, as on a meter that measures reflected power (the
// only kind whose decimals follow the full scale rather than the meter's range number).
int wattDecimals(double fullScaleW) {
    MeterState cfg;
    cfg.features = featureFwd | featureRfl;
    return readoutDecimals(cfg, 0, unitW, fullScaleW, 0.0);
}

// An unknown full scale: the largest power seen is taken as one, so its digits fit.
int wattDecimals(double fullScaleW, double largestSeen) {
    // A full scale of 0, NaN or infinity falls through to the largest power seen; before there is
    // a power above zero, 3 decimals stand.
    if (fullScaleW > 0.0 && std::isfinite(fullScaleW)) return wattDecimals(fullScaleW);
    if (largestSeen > 0.0 && std::isfinite(largestSeen)) return wattDecimals(largestSeen);
    return 3;
}

struct RowSpec {
    const char* name;
    Channel channel;
};

}  // namespace

int quantityDecimals(Channel channel, const TrendScale& scale, double largestFwdSeen, double largestRflSeen) {
    switch (channel) {
        case chFwdPower: return wattDecimals(scale.fwdFullScaleW, largestFwdSeen);
        case chRflPower: return wattDecimals(scale.rflFullScaleW, largestRflSeen);
        case chFwdDbm:
        case chRflDbm:
        case chReturnLoss: return 2;
        case chVswr:
        case chRho: return 3;
        case chMatchEff: return 1;
        default: return 3;
    }
}

std::string quantityText(double value, int decimals, std::string_view separator) {
    if (!std::isfinite(value)) return {};
    // Digits enough that only the decimals limit the text.
    return fixedText(value, 15, decimals, separator);
}

std::vector<StatisticsRow> statisticsRows(const StatisticsInput& in) {
    const bool dbm = in.power == PowerScale::dbm;
    const RowSpec specs[] = {
        {dbm ? "Forward dBm" : "Forward W", dbm ? chFwdDbm : chFwdPower},
        {dbm ? "Reflected dBm" : "Reflected W", dbm ? chRflDbm : chRflPower},
        {"VSWR", chVswr},
        {"Return loss dB", chReturnLoss},
        {"Match %", chMatchEff},
    };
    // A null stats pointer reads as statistics with nothing counted, so the rows below need no
    // check of their own.
    static const std::array<RunningStats, channelCount> none{};
    const auto& stats = in.stats ? *in.stats : none;
    std::vector<StatisticsRow> rows;
    rows.reserve(7);
    // The current value, minimum, maximum and mean go through map. The standard deviation comes in
    // already converted, because a spread does not convert the way a level does.
    auto statRow = [&](const char* name, int decimals, double current, const RunningStats& s, auto&& map,
                       double stdDev) {
        StatisticsRow r;
        r.name = name;
        r.cells[0] = quantityText(map(current), decimals, in.separator);
        r.cells[1] = quantityText(map(s.minOrNaN()), decimals, in.separator);
        r.cells[2] = quantityText(map(s.maxOrNaN()), decimals, in.separator);
        r.cells[3] = quantityText(map(s.meanOrNaN()), decimals, in.separator);
        r.cells[4] = quantityText(stdDev, decimals, in.separator);
        r.cells[5] = std::to_string(s.count);
        rows.push_back(std::move(r));
    };
    const auto same = [](double v) { return v; };
    for (const RowSpec& spec : specs) {
        const RunningStats& s = stats[spec.channel];
        const double current = in.newest ? static_cast<double>(in.newest->values[spec.channel]) : nan;
        statRow(spec.name, quantityDecimals(spec.channel, in.scale, in.largestFwd, in.largestRfl), current, s, same,
                s.stdDev());
    }
    if (in.reference && *in.reference > 0.0) {
        const double ref = *in.reference;
        const RunningStats& f = stats[chFwdPower];
        const double current = in.newest ? static_cast<double>(in.newest->values[chFwdPower]) : nan;
        // With a reference of 50 W, 100 W gives 3.01 dB and 25 W gives -3.01 dB; zero has no
        // logarithm and leaves its cell blank. The map rises with power, so the minimum and
        // maximum keep their places. The mean shown is the dB of the mean power, not a mean of dB
        // values.
        const auto db = [ref](double w) { return w > 0.0 ? 10.0 * std::log10(w / ref) : nan; };
        const auto percent = [ref](double w) { return 100.0 * w / ref; };
        // A deviation in dB has no meaning of its own (the mapping is not linear); in % it is
        // the deviation in W scaled.
        statRow("Fwd rel. dB", relativeDbDecimals, current, f, db, nan);
        // With a deviation of 2 W and a reference of 50 W this is 4.0 %. With nothing counted the
        // cell stays blank.
        statRow("Fwd rel. %", relativePercentDecimals, current, f, percent, f.count ? 100.0 * f.stdDev() / ref : nan);
    }
    return rows;
}

std::string cursorReadout(const StoreSample& s, const StatisticsInput& in) {
    if (!(s.flags & sampleData)) return "no reading";
    auto v = [&](Channel ch) {
        const std::string t =
            quantityText(s.values[ch], quantityDecimals(ch, in.scale, in.largestFwd, in.largestRfl), in.separator);
        return t.empty() ? std::string("-") : t;
    };
    std::string out = "Fwd " + v(chFwdPower) + " W (" + v(chFwdDbm) + " dBm)";
    if (s.flags & sampleHasRfl)
        out += "   Rfl " + v(chRflPower) + " W (" + v(chRflDbm) + " dBm)   VSWR " + v(chVswr) + "   RL " +
               v(chReturnLoss) + " dB   Match " + v(chMatchEff) + " %";
    if (in.reference && *in.reference > 0.0 && s.values[chFwdPower] > 0.0)
        out += "   Rel " +
               quantityText(10.0 * std::log10(s.values[chFwdPower] / *in.reference), relativeDbDecimals, in.separator) +
               " dB";
    if (s.flags & sampleOverRange) out += "   OVERRANGE";
    return out;
}

std::string summaryReadout(const RangeSummary& r, const StatisticsInput& in) {
    if (r.dataSamples == 0) return "no reading";
    StoreSample mean;
    // The over-range flag is left out on purpose: cursorReadout would add a bare OVERRANGE, while
    // the line after it gives the number of such readings.
    mean.flags = sampleData;
    if (r.stats[chRflPower].count > 0) mean.flags |= sampleHasRfl;
    // Each channel's mean is taken by itself, so the dBm shown need not be the dBm of the watts
    // shown. A channel without readings becomes NaN and reads as a dash.
    for (int c = 0; c < channelCount; ++c)
        mean.values[c] = static_cast<float>(r.stats[c].count ? r.stats[c].mean : nan);
    std::string out = "mean of " + std::to_string(r.dataSamples) + " readings: " + cursorReadout(mean, in);
    if (r.overRange > 0) out += "   " + std::to_string(r.overRange) + " OVERRANGE";
    return out;
}

std::string peakForwardText(double peakW, bool overRange, const StatisticsInput& in) {
    if (!std::isfinite(peakW)) return "none yet";
    const std::string w =
        quantityText(peakW, quantityDecimals(chFwdPower, in.scale, in.largestFwd, in.largestRfl), in.separator) + " W";
    return overRange ? "over range (" + w + " or more)" : w;
}

std::string withDefaultExtension(const std::string& path, std::string_view extension) {
    if (path.empty()) return path;
    const std::size_t slash = path.find_last_of('/');
    // Dots in folder names must not count: "runs.d/chart" has no extension and gets one.
    const std::string_view name =
        slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    // ".profile" is a name, not an extension; "chart." has an empty one and gets it.
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()) return path;
    std::string out = path;
    // "chart." drops its dot first, so that it becomes "chart.png" and not "chart..png".
    if (!out.empty() && out.back() == '.') out.pop_back();
    return out + std::string(extension);
}

std::string timePatternWithMilliseconds(const std::string& pattern) {
    // The end of the last run of `letter` outside quoted text, or npos.
    auto lastRunEnd = [&](char letter) {
        // A run ends where the next character differs, so "mm" in "h:mm" ends at 4. Quotes toggle
        // the state, and a doubled quote toggles it twice, which leaves it as it was.
        std::size_t end = std::string::npos;
        bool quoted = false;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i] == '\'')
                quoted = !quoted;
            else if (!quoted && pattern[i] == letter && (i + 1 == pattern.size() || pattern[i + 1] != letter))
                end = i + 1;
        }
        return end;
    };
    // A pattern that already has a z outside quotes is left alone, so applying the function twice
    // changes nothing more.
    if (lastRunEnd('z') != std::string::npos) return pattern;
    std::string out = pattern;
    // Seconds are looked for before minutes, so that a pattern with both does not get its seconds
    // twice. "HH:mm" becomes "HH:mm:ss.zzz", and a bare "h" becomes "h ss.zzz".
    if (const std::size_t s = lastRunEnd('s'); s != std::string::npos) return out.insert(s, ".zzz");
    if (const std::size_t m = lastRunEnd('m'); m != std::string::npos) return out.insert(m, ":ss.zzz");
    return out + " ss.zzz";
}

}  // namespace vrx
