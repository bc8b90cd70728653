// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logging/LogRecord.h"

#include "display/Conversions.h"
#include "display/FixedText.h"

#include <algorithm>

namespace vrx {

namespace {

// One field of the record: empty when the value has no finite text.
std::string field(double value, int precision, int decimals, std::string_view decimalSeparator) {
    std::string text = fixedText(value, precision, decimals, decimalSeparator);
    // The text of a value that is not finite is dropped here, so the log gets an empty field and
    // its columns stay in place.
    if (!isNumberText(text)) text.clear();
    return text;
}

}  // namespace

LogValueFields logValueFields(const MeterSample& sample, std::string_view decimalSeparator) {
    const bool hasFwd = sample.config.hasFeature(featureFwd);
    const bool hasRfl = sample.config.hasFeature(featureRfl);
    LogValueFields f;
    if (hasFwd) {
        // Without the reflected reading the forward watts get one more decimal.
        f[0] = field(sample.fwdPower, 5, hasRfl ? 6 : 7, decimalSeparator);
        f[1] = field(sample.fwdDbm, 5, 6, decimalSeparator);
    }
    if (hasRfl) {
        // LogLineReader refuses a plain number whose count of decimals differs from its entry in
        // logFieldDecimals, so a count changed here must change there too.
        f[2] = field(sample.rflPower, 5, 6, decimalSeparator);
        f[3] = field(sample.rflDbm, 5, 6, decimalSeparator);
    }
    // These four compare both powers; the reader rejects a record that has one of them without
    // both watts.
    if (hasFwd && hasRfl) {
        f[4] = field(sample.matchEff, 4, 1, decimalSeparator);
        f[5] = field(sample.rho, 2, 3, decimalSeparator);
        f[6] = field(sample.vswr, 3, 3, decimalSeparator);
        f[7] = field(sample.returnLoss, 5, 2, decimalSeparator);
    }
    return f;
}

char logFieldSeparator(const RegionalSettings& regional) { return regional.decimalSeparator == "," ? ';' : ','; }

std::string logHeaderLine(const RegionalSettings& regional) {
    std::string header(logHeader);
    const char sep = logFieldSeparator(regional);
    // LogLineReader builds its semicolon header by the same replacement and compares whole lines,
    // so the two must stay alike.
    if (sep != ',') std::replace(header.begin(), header.end(), ',', sep);
    return header;
}

std::string logRecord(const MeterSample& sample, const RegionalSettings& regional) {
    const char sep = logFieldSeparator(regional);
    // Date and time go in unquoted; the reader allows for separators inside them by counting those
    // in the patterns.
    std::string line = formatDateTime(regional.shortDateFormat, sample.local, regional);
    line += sep;
    line += formatDateTime(regional.longTimeFormat, sample.local, regional);
    // The separator is written even before an empty value, so a meter with only the forward
    // feature gives a line ending in six bare separators.
    for (const std::string& value : logValueFields(sample, regional.decimalSeparator)) {
        line += sep;
        line += value;
    }
    return line;
}

}  // namespace vrx
