#include "logging/LogRecord.h"

#include "display/Conversions.h"
#include "display/FixedText.h"

#include <algorithm>

namespace vrx {

namespace {

// One field of the record: empty when the value has no finite text.
std::string field(double value, int precision, int decimals, const RegionalSettings& regional) {
    std::string text = fixedText(value, precision, decimals, regional.decimalSeparator);
    if (!isNumberText(text)) text.clear();
    return text;
}

}  // namespace

std::string logRecord(const MeterSample& sample, const RegionalSettings& regional) {
    const bool hasFwd = sample.config.hasFeature(featureFwd);
    const bool hasRfl = sample.config.hasFeature(featureRfl);

    std::string line = formatDateTime(regional.shortDateFormat, sample.local, regional);
    line += ',';
    line += formatDateTime(regional.longTimeFormat, sample.local, regional);
    line += ',';
    if (hasFwd) {
        // Without the reflected reading the forward watts get one more decimal.
        line += field(sample.fwdPower, 5, hasRfl ? 6 : 7, regional);
        line += ',';
        line += field(sample.fwdDbm, 5, 6, regional);
        line += ',';
    } else {
        line += ",,";
    }
    if (hasRfl) {
        line += field(sample.rflPower, 5, 6, regional);
        line += ',';
        line += field(sample.rflDbm, 5, 6, regional);
        line += ',';
    } else {
        line += ",,";
    }
    if (hasFwd && hasRfl) {
        line += field(sample.matchEff, 4, 1, regional);
        line += ',';
        line += field(sample.rho, 2, 3, regional);
        line += ',';
        line += field(sample.vswr, 3, 3, regional);
        line += ',';
        line += field(sample.returnLoss, 5, 2, regional);
    } else {
        line += ",,,";
    }
    return line;
}

}  // namespace vrx
