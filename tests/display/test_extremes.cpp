// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Meter values at their extremes, from the wire to the panel and the log: a full scale or a
// ratio of 0, dynamic ranges far out of any meter's reach, numbers that overflow a double,
// zero and negative readings. Whatever the meter sends, every readout shows a number of a
// few digits or the blank readout, and every log field a number or nothing: never "nan",
// "inf" or a string of hundreds of digits.

#include "base/MeterState.h"
#include "display/DisplayCycle.h"
#include "display/Samples.h"
#include "link/LinkProtocol.h"
#include "logging/LogRecord.h"

#include "support/FakeLink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrx {
namespace {

struct ExtremeCase {
    const char* name;
    std::vector<std::string> config;  // configuration lines after the meter's usual ones
    std::vector<std::string> data;    // data reply bodies (the text after "D")
    std::uint16_t features = 195;     // forward, reflected, average and peak
};

// The usual configuration: 100 W, ratio 10, 30 dB. "DynRange" completes it, so every case
// has a linked meter whatever its own lines do.
const std::vector<std::string> usualConfig = {"fwdFullScale=100", "fwdRflRatio=10", "offset=0", "DynRange=30"};

const std::vector<std::string> someReadings = {" 0,0",      " 12.5,0.25", " -5,-0.5",  " 1e300,1e300",
                                               " -1e300,5", " 1e-300,0",  " 150,150",  " 1e400,1",
                                               " 5,1e400",  " nan,inf",   " 1e-400,0", " 99999.5,0"};

const ExtremeCase extremeCases[] = {
    {"FullScaleZero", {"fwdFullScale=0"}, someReadings},
    {"FullScaleZeroThenDynRange", {"fwdFullScale=0", "DynRange=30"}, someReadings},
    {"RatioZero", {"fwdRflRatio=0"}, someReadings},
    {"RatioZeroThenFullScale", {"fwdRflRatio=0", "fwdFullScale=50", "DynRange=20"}, someReadings},
    {"NegativeFullScale", {"fwdFullScale=-100", "DynRange=30"}, someReadings},
    {"HugeFullScale", {"fwdFullScale=3.4e38", "DynRange=30"}, someReadings},
    {"FullScaleOverflowsFloat", {"fwdFullScale=1e39", "DynRange=30"}, someReadings},
    {"FullScaleOverflowsDouble", {"fwdFullScale=1e400", "DynRange=1e400"}, someReadings},
    {"TinyRatio", {"fwdRflRatio=1e-38", "DynRange=30"}, someReadings},
    {"NegativeDynRange", {"DynRange=-30"}, someReadings},
    {"HugeNegativeDynRange", {"DynRange=-5000"}, someReadings},
    {"HugeDynRange", {"DynRange=5000"}, someReadings},
    {"DynRangeOverflows", {"DynRange=1e400"}, someReadings},
    {"DynRangeNotANumber", {"DynRange=abc"}, someReadings},
    {"HugeOffset", {"offset=1e38", "DynRange=30"}, someReadings},
    {"NegativeOffset", {"offset=-1e38", "DynRange=30"}, someReadings},
    {"OffsetOverflows", {"offset=1e400", "DynRange=30"}, someReadings},
    {"WideSetupNumber", {"setupNum=-2147483648", "DynRange=30"}, someReadings},
    // Without reflected measurement the second value is the meter's range number.
    {"ForwardOnlyHugeRange", {"DynRange=30"}, {" 5,1e300", " 5,-1e300", " 0,0", " -5,7", " 1e300,6"}, 1},
    {"ForwardOnlyFullScaleZero", {"fwdFullScale=0", "DynRange=30"}, {" 0,0", " 5,3", " -1,9", " 1e300,11"}, 1},
};

// The link logic after the case's configuration lines, linked by the usual "DynRange".
struct LinkedMeter {
    MeterState state;
    testing::FakePort port;
    testing::FakeTimer pollTimer;
    LinkProtocol link{state, port, pollTimer};

    explicit LinkedMeter(const ExtremeCase& c) {
        link.resetLink();
        link.pktInterrogatePacket("4689 meter\r\n");
        link.pktConfigPacket("Features=" + std::to_string(c.features));
        for (const auto& line : usualConfig) link.pktConfigPacket(line);
        for (const auto& line : c.config) link.pktConfigPacket(line);
    }
};

class Extremes : public ::testing::TestWithParam<ExtremeCase> {};

// The record the log writes for these readings on a data tick.
std::string dataRecord(const MeterState& state, const LinkReadings& readings, const RegionalSettings& regional) {
    MeterState data = state;
    data.commState = commData;
    return logRecord(makeSample(SampleTime{}, data, readings), regional);
}

bool looksLikeGarbage(const std::string& text) {
    std::string lower;
    for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos;
}

// Steps over the digits at `i` and returns how many there were. (No std::regex here: with
// GCC 12 its code trips -Wmaybe-uninitialized under the sanitizers at -O2.)
std::size_t skipDigits(const std::string& text, std::size_t& i) {
    const std::size_t first = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - first;
}

bool skip(const std::string& text, std::size_t& i, char c) {
    if (i >= text.size() || text[i] != c) return false;
    ++i;
    return true;
}

// -?d{1,5}(,d{1,5})?
bool isReadoutNumber(const std::string& text) {
    std::size_t i = 0;
    skip(text, i, '-');
    const std::size_t whole = skipDigits(text, i);
    if (whole < 1 || whole > 5) return false;
    if (skip(text, i, ',')) {
        const std::size_t fraction = skipDigits(text, i);
        if (fraction < 1 || fraction > 5) return false;
    }
    return i == text.size();
}

// -?d+(.d+)?(E-?d+)?
bool isLogNumber(const std::string& text) {
    std::size_t i = 0;
    skip(text, i, '-');
    if (skipDigits(text, i) == 0) return false;
    if (skip(text, i, '.') && skipDigits(text, i) == 0) return false;
    if (skip(text, i, 'E')) {
        skip(text, i, '-');
        if (skipDigits(text, i) == 0) return false;
    }
    return i == text.size();
}

// A readout: the blank readout, or a number of at most five significant digits (six digits
// with a leading zero, one more for "0.00000").
void expectReadout(const std::string& text, const std::string& where) {
    if (text == blankReadout || text.empty()) return;
    EXPECT_TRUE(isReadoutNumber(text) && text.size() <= 8) << where << ": \"" << text << "\"";
}

// A log field: empty, or a number that is short (scientific beyond the precision).
void expectLogField(const std::string& text, const std::string& where) {
    if (text.empty()) return;
    EXPECT_TRUE(isLogNumber(text) && text.size() <= 20) << where << ": \"" << text << "\"";
}

std::vector<std::string> splitFields(const std::string& record) {
    std::vector<std::string> fields(1);
    for (char c : record) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

TEST_P(Extremes, PanelAndLogShowNumbersOrBlanksOnly) {
    const ExtremeCase& c = GetParam();
    LinkedMeter meter(c);
    const MeterState& state = meter.state;
    LinkProtocol& link = meter.link;
    ASSERT_TRUE(link.linked());
    // A comma locale, so that a number written by the C library would stand out too.
    RegionalSettings regional;
    regional.decimalSeparator = ",";
    regional.shortDateFormat = "dd.MM.yyyy";
    regional.longTimeFormat = "HH:mm:ss";

    for (const std::string& data : c.data) {
        link.pktDataStringPacket(data);
        const LinkReadings readings = link.readings();
        // The forward readout and the reflected one through every unit their keys reach.
        for (std::uint8_t unit : unitCycle) {
            if (unit == 0) break;
            // The panel as the program has it: a tick without a meter, then the data state.
            MeterState shown = state;
            DisplayCycle cycle(shown, regional);
            shown.commState = commNoMeter;
            cycle.displayTimerTimer(LinkReadings{});
            shown.commState = state.commState;
            cycle.fwdUnit = cycle.rflUnit = static_cast<DisplayUnit>(unit);
            cycle.fwdIsPower = cycle.rflIsPower = unitInList(unit, powerUnits) ? 1 : 0;
            for (int tick = 0; tick < 2; ++tick) cycle.displayTimerTimer(readings);
            const std::string where = std::string(c.name) + " D" + data + " unit " + std::to_string(unit);
            for (TextId id : {fwdDisplay, rflDisplay}) {
                const std::string& text = cycle.model().text(id).text;
                EXPECT_FALSE(looksLikeGarbage(text)) << where << ": " << text;
                expectReadout(text, where);
            }
            const std::string& offset = cycle.model().text(txtOffset).text;
            EXPECT_FALSE(looksLikeGarbage(offset)) << where << ": " << offset;
            EXPECT_LE(offset.size(), 16u) << where << ": " << offset;
            const std::string& setup = cycle.model().text(txtSetup).text;
            EXPECT_LE(setup.size(), 11u) << where << ": " << setup;
        }

        const std::string record = dataRecord(state, readings, regional);
        EXPECT_FALSE(looksLikeGarbage(record)) << c.name << " D" << data << ": " << record;
        EXPECT_LE(record.size(), 200u) << c.name << " D" << data << ": " << record;
    }
}

// The same readings once more with the period, where a record must have exactly ten fields
// and each holds a short number or nothing.
TEST_P(Extremes, LogRecordsKeepTenShortFields) {
    const ExtremeCase& c = GetParam();
    LinkedMeter meter(c);
    const MeterState& state = meter.state;
    LinkProtocol& link = meter.link;
    RegionalSettings regional;  // the period
    for (const std::string& data : c.data) {
        link.pktDataStringPacket(data);
        const std::string record = dataRecord(state, link.readings(), regional);
        const std::vector<std::string> fields = splitFields(record);
        ASSERT_EQ(fields.size(), 10u) << record;
        for (std::size_t i = 2; i < fields.size(); ++i)
            expectLogField(fields[i], std::string(c.name) + " D" + data + " field " + std::to_string(i));
    }
}

INSTANTIATE_TEST_SUITE_P(MeterValues, Extremes, ::testing::ValuesIn(extremeCases),
                         [](const ::testing::TestParamInfo<ExtremeCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vrx
