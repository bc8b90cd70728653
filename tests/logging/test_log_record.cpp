// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logging/LogRecord.h"

#include "display/Samples.h"
#include "support/TestMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using vrx::LinkReadings;
using vrx::LocalDateTime;
using vrx::MeterState;
using vrx::RegionalSettings;

// Wednesday 5 November 2003, 14:07:41.
LocalDateTime afternoon() {
    LocalDateTime t;
    t.year = 2003;
    t.month = 11;
    t.day = 5;
    t.dayOfWeek = 3;
    t.hour = 14;
    t.minute = 7;
    t.second = 41;
    t.millisecond = 7;
    t.timeZone = "CET";
    return t;
}

// The 100 W meter: readings of the cases below are above its floors unless a case says
// otherwise.
using vrx::test::meter;

LinkReadings readings(double fwd, double rfl) {
    LinkReadings r;
    r.fwdReading = fwd;
    r.rflReading = rfl;
    r.linked = true;
    return r;
}

// The sample of a data tick with these readings and this meter, taken at `when`.
vrx::MeterSample sample(const LinkReadings& r, MeterState cfg, const LocalDateTime& when = afternoon()) {
    cfg.commState = vrx::commData;
    return vrx::makeSample(vrx::SampleTime{0, when}, cfg, r);
}

TEST(LogRecord, WorkedExampleWithUsEnglishSettings) {
    EXPECT_EQ(vrx::logRecord(sample(readings(25, 1), meter(3)), RegionalSettings{}),
              "11/5/2003,2:07:41 PM,25.000000,43.979000,1.000000,30.000000,96.0,0.200,1.500,-13.98");
}

// With a decimal comma the numbers keep their comma and the fields are parted by ";", so a
// line still splits into its ten fields; any other separator keeps the comma between fields.
TEST(LogRecord, FieldSeparatorFollowsTheDecimalSeparator) {
    struct Case {
        const char* decimal;
        const char* header;
        const char* record;
    };
    const Case cases[] = {
        {".", "Date, Time, Fwd W, Fwd dBm, Rfl W, Rfl dBm, Match %, rho, VSWR, RL",
         "05.11.03,14:07:41,25.000000,43.979000,1.000000,30.000000,96.0,0.200,1.500,-13.98"},
        {",", "Date; Time; Fwd W; Fwd dBm; Rfl W; Rfl dBm; Match %; rho; VSWR; RL",
         "05.11.03;14:07:41;25,000000;43,979000;1,000000;30,000000;96,0;0,200;1,500;-13,98"},
        {"\xD9\xAB", "Date, Time, Fwd W, Fwd dBm, Rfl W, Rfl dBm, Match %, rho, VSWR, RL",
         "05.11.03,14:07:41,25\xD9\xAB"
         "000000,43\xD9\xAB"
         "979000,1\xD9\xAB"
         "000000,30\xD9\xAB"
         "000000,96\xD9\xAB"
         "0,0\xD9\xAB"
         "200,1\xD9\xAB"
         "500,-13\xD9\xAB"
         "98"},
    };
    for (const Case& c : cases) {
        RegionalSettings r;
        r.decimalSeparator = c.decimal;
        r.shortDateFormat = "dd.MM.yy";
        r.longTimeFormat = "HH:mm:ss";
        EXPECT_EQ(vrx::logHeaderLine(r), c.header) << c.decimal;
        EXPECT_EQ(vrx::logRecord(sample(readings(25, 1), meter(3)), r), c.record) << c.decimal;
    }
    EXPECT_EQ(vrx::logHeaderLine(RegionalSettings{}), vrx::logHeader);  // byte for byte as ever
}

struct RecordCase {
    const char* name;
    std::uint16_t features;
    float offset;
    double fwd;
    double rfl;
    const char* fields;  // everything after the date and time
};

class LogRecordFields : public testing::TestWithParam<RecordCase> {};

TEST_P(LogRecordFields, MatchTheTable) {
    const RecordCase& c = GetParam();
    const std::string line =
        vrx::logRecord(sample(readings(c.fwd, c.rfl), meter(c.features, c.offset)), RegionalSettings{});
    const std::string prefix = "11/5/2003,2:07:41 PM,";
    ASSERT_EQ(line.substr(0, prefix.size()), prefix);
    EXPECT_EQ(line.substr(prefix.size()), c.fields);
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, LogRecordFields,
    testing::Values(
        // Without the reflected reading the forward watts get seven decimals and the line
        // ends with six empty fields.
        RecordCase{"ForwardOnly", 1, 0, 0.001234567, 0, "0.0012346,0.915150,,,,,,"},
        RecordCase{"ReflectedOnly", 2, 0, 25, 1, ",,1.000000,30.000000,,,,"},
        RecordCase{"NeitherFeature", 0, 0, 25, 1, ",,,,,,,"},
        // Readings above 1.2 x full scale are logged at exactly that limit.
        RecordCase{"ClampedAtOverRange", 3, 0, 500, 50,
                   "120.000000,50.792000,12.000000,40.792000,90.0,0.320,1.920,-10.00"},
        // A positive offset multiplies both powers by 10^(offset/10); the ratio stays.
        RecordCase{"OffsetThreeDb", 3, 3, 10, 1, "19.953000,43.000000,1.995300,33.000000,90.0,0.320,1.920,-10.00"},
        RecordCase{"NegativeOffsetChangesNothing", 3, -3, 10, 1,
                   "10.000000,40.000000,1.000000,30.000000,90.0,0.320,1.920,-10.00"},
        // The clamp comes first, so the offset lifts a logged value past the limit.
        RecordCase{"OffsetAfterClamp", 3, 3, 500, 50,
                   "239.430000,53.792000,23.943000,43.792000,90.0,0.320,1.920,-10.00"},
        RecordCase{"NoForwardPower", 3, 0, 0, 1, "0.000000,0.000000,1.000000,30.000000,0.0,1.000,0.000,0.00"},
        RecordCase{"NoReflectedPower", 3, 0, 25, 0, "25.000000,43.979000,0.000000,-10.000000,100.0,0.000,1.000,-35.00"},
        RecordCase{"ReflectedAboveForward", 3, 0, 1, 4,
                   "1.000000,30.000000,4.000000,36.021000,-300.0,2.000,-3.000,6.02"},
        // Below the floors: the watts as read, the dBm of the floor, and no match.
        RecordCase{"BelowFloors", 3, 0, 0.0005, 0.00005, "0.000500,0.000000,0.000050,-10.000000,0.0,1.000,0.000,0.00"}),
    [](const testing::TestParamInfo<RecordCase>& p) { return std::string(p.param.name); });

TEST(LogRecord, ValuesWithoutANumberLeaveTheirFieldEmpty) {
    // Before the meter has reported its dynamic range the floors are 0 and a power of 0 has
    // no dBm; a reading that is not a number has no watts either.
    MeterState noRange = meter(3);
    noRange.fwdFloor = 0.0;
    noRange.rflFloor = 0.0;
    EXPECT_EQ(vrx::logRecord(sample(readings(0, 0), noRange), RegionalSettings{}),
              "11/5/2003,2:07:41 PM,0.000000,,0.000000,,0.0,1.000,0.000,0.00");
    EXPECT_EQ(vrx::logRecord(sample(readings(nan, 1), meter(3)), RegionalSettings{}),
              "11/5/2003,2:07:41 PM,,0.000000,1.000000,30.000000,0.0,1.000,0.000,0.00");
    EXPECT_EQ(vrx::logRecord(sample(readings(std::numeric_limits<double>::infinity(), 1), meter(3)), RegionalSettings{})
                  .substr(21, 11),
              "120.000000,");  // clamped like any large reading
}

// The whole path a record takes now, from the link's readings and the meter through the
// tick's sample, against the records the log wrote before samples existed, for the same
// readings, meter and time: readings over range under a positive offset, where the log and
// the panel part ways, and meters without reflected measurement, whose second value is a
// range number.
struct EarlierRecord {
    const char* name;
    std::uint16_t features;
    float offset;
    double fwd, rfl;
    bool comma;
    const char* record;
};

class RecordsAsBeforeSamples : public testing::TestWithParam<EarlierRecord> {};

TEST_P(RecordsAsBeforeSamples, SameBytes) {
    const EarlierRecord& c = GetParam();
    RegionalSettings regional;
    if (c.comma) {
        regional.decimalSeparator = ",";
        regional.shortDateFormat = "dd.MM.yy";
        regional.longTimeFormat = "HH:mm:ss";
    }
    EXPECT_EQ(vrx::logRecord(sample(readings(c.fwd, c.rfl), meter(c.features, c.offset)), regional), c.record);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordsAsBeforeSamples,
    testing::Values(
        EarlierRecord{"ForwardOverRangeWithOffset", 3, 2.5f, 130, 1, false,
                      "11/5/2003,2:07:41 PM,213.390000,53.292000,1.778300,32.500000,99.2,0.091,1.200,-20.79"},
        EarlierRecord{"ReflectedOverRangeWithOffset", 3, 1, 50, 13, true,
                      "05.11.03;14:07:41;62,946000;47,990000;15,107000;41,792000;76,0;0,490;2,920;-6,20"},
        EarlierRecord{"AtTheLimitWithOffset", 3, 3, 120, 12, false,
                      "11/5/2003,2:07:41 PM,239.430000,53.792000,23.943000,43.792000,90.0,0.320,1.920,-10.00"},
        EarlierRecord{"NotANumberWithOffset", 3, 3, nan, 1, false,
                      "11/5/2003,2:07:41 PM,,0.000000,1.995300,33.000000,0.0,1.000,0.000,0.00"},
        EarlierRecord{"NoReflectedMeasurement", 1, 0, 25, 6, false, "11/5/2003,2:07:41 PM,25.0000000,43.979000,,,,,,"},
        EarlierRecord{"NoReflectedMeasurementOverRangeWithOffset", 1, 3, 150, 9, true,
                      "05.11.03;14:07:41;239,4300000;53,792000;;;;;;"},
        EarlierRecord{"NoReflectedMeasurementRangeAboveTheReflectedLimit", 1, 0, 5, 200, false,
                      "11/5/2003,2:07:41 PM,5.0000000,36.990000,,,,,,"},
        EarlierRecord{"NoReflectedMeasurementBelowFloor", 1, 0, 0.0005, 3, false,
                      "11/5/2003,2:07:41 PM,0.0005000,0.000000,,,,,,"}),
    [](const testing::TestParamInfo<EarlierRecord>& p) { return std::string(p.param.name); });

struct DateCase {
    const char* pattern;
    int hour;
    const char* expected;
};

class DateTimePatterns : public testing::TestWithParam<DateCase> {};

TEST_P(DateTimePatterns, FormatLikeQt) {
    const DateCase& c = GetParam();
    LocalDateTime t = afternoon();
    t.hour = c.hour;
    EXPECT_EQ(vrx::formatDateTime(c.pattern, t, RegionalSettings{}), c.expected) << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, DateTimePatterns,
    testing::Values(DateCase{"M/d/yyyy", 14, "11/5/2003"}, DateCase{"dd.MM.yy", 14, "05.11.03"},
                    DateCase{"yyyy-MM-dd", 14, "2003-11-05"},
                    DateCase{"dddd, MMMM d, yyyy", 14, "Wednesday, November 5, 2003"},
                    DateCase{"ddd d MMM", 14, "Wed 5 Nov"}, DateCase{"h:mm:ss AP", 14, "2:07:41 PM"},
                    DateCase{"h:mm:ss AP", 0, "12:07:41 AM"}, DateCase{"hh:mm:ss A", 12, "12:07:41 PM"},
                    DateCase{"h:mm:ss ap", 9, "9:07:41 am"},
                    // Without AM/PM, h is the 24-hour clock.
                    DateCase{"h:mm:ss", 14, "14:07:41"}, DateCase{"HH:mm:ss", 9, "09:07:41"},
                    DateCase{"H:mm:ss AP", 14, "14:07:41 PM"}, DateCase{"HH:mm:ss t", 14, "14:07:41 CET"},
                    DateCase{"HH:mm:ss.zzz", 14, "14:07:41.007"}, DateCase{"h 'h' mm", 14, "14 h 07"},
                    DateCase{"h 'o''clock'", 14, "14 o'clock"}, DateCase{"'ap' h", 14, "ap 14"},
                    DateCase{"HH''mm", 14, "14'07"}, DateCase{"", 14, ""}));

TEST(LogRecord, AmPmTextsComeFromTheRegionalSettings) {
    RegionalSettings s;
    s.amText = "vorm.";
    s.pmText = "nachm.";
    EXPECT_EQ(vrx::formatDateTime("h:mm ap", afternoon(), s), "2:07 nachm.");
    // Mixed case: the locale's own text, as Qt writes it.
    s.pmText = "Nachm.";
    EXPECT_EQ(vrx::formatDateTime("h:mm Ap", afternoon(), s), "2:07 Nachm.");
    EXPECT_EQ(vrx::formatDateTime("h:mm aP", afternoon(), s), "2:07 Nachm.");
    EXPECT_EQ(vrx::formatDateTime("h:mm AP", afternoon(), s), "2:07 NACHM.");
    s.pmText = "nachm.";
    s.longTimeFormat = "h:mm AP";
    EXPECT_EQ(vrx::logRecord(sample(readings(25, 1), meter(0)), s), "11/5/2003,2:07 NACHM.,,,,,,,,");
}

}  // namespace
