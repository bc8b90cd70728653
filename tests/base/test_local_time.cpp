// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The local calendar time a sample carries must be the C library's, second for second,
// also across zone changes: the time of every log record comes from it.
#include "base/MeterSample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct ZoneYear {
    const char* zone;
    int year;
    const char* why;
};

// Each zone in a year of its own: the clock keeps the current minute's calendar, and the
// test changes the zone under it.
const ZoneYear zoneYears[] = {
    {"Europe/Berlin", 2026, "daylight saving time, whole hours"},
    {"America/New_York", 2025, "daylight saving time west of Greenwich"},
    {"Australia/Lord_Howe", 2024, "a shift of half an hour"},
    {"Asia/Kathmandu", 1985, "+5:30 to +5:45 (at the end of 1985 in UTC)"},
    {"Africa/Monrovia", 1972, "an offset with seconds (-0:44:30), then to Greenwich time"},
};

std::time_t utcYearStart(int year) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mday = 1;
    return timegm(&tm);
}

void expectSame(std::time_t second, int ms) {
    std::tm want{};
    localtime_r(&second, &want);
    const vrx::LocalDateTime got = vrx::localDateTimeAt(static_cast<std::int64_t>(second) * 1000 + ms);
    const std::string at = std::to_string(second);
    ASSERT_EQ(got.year, want.tm_year + 1900) << at;
    ASSERT_EQ(got.month, want.tm_mon + 1) << at;
    ASSERT_EQ(got.day, want.tm_mday) << at;
    ASSERT_EQ(got.dayOfWeek, want.tm_wday == 0 ? 7 : want.tm_wday) << at;
    ASSERT_EQ(got.hour, want.tm_hour) << at;
    ASSERT_EQ(got.minute, want.tm_min) << at;
    ASSERT_EQ(got.second, want.tm_sec) << at;
    ASSERT_EQ(got.millisecond, ms) << at;
    ASSERT_EQ(got.timeZone, want.tm_zone ? want.tm_zone : "") << at;
}

class LocalTime : public ::testing::TestWithParam<ZoneYear> {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        if (!std::filesystem::exists(std::string("/usr/share/zoneinfo/") + GetParam().zone))
            GTEST_SKIP() << "no zone data for " << GetParam().zone;
        setenv("TZ", GetParam().zone, 1);
        tzset();
    }
    void TearDown() override {
        if (saved_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", saved_.c_str(), 1);
        tzset();
    }

private:
    std::string saved_;
};

TEST_P(LocalTime, EverySecondAroundEachZoneChangeAndThroughTheYear) {
    const std::time_t start = utcYearStart(GetParam().year);
    const std::time_t end = utcYearStart(GetParam().year + 1);

    // The zone's changes in that year, found hour by hour, then narrowed to the second.
    std::vector<std::time_t> changes;
    std::tm prev{};
    localtime_r(&start, &prev);
    for (std::time_t t = start + 3600; t < end; t += 3600) {
        std::tm now{};
        localtime_r(&t, &now);
        if (now.tm_gmtoff != prev.tm_gmtoff) {
            std::time_t lo = t - 3600, hi = t;
            while (hi - lo > 1) {
                const std::time_t mid = lo + (hi - lo) / 2;
                std::tm m{};
                localtime_r(&mid, &m);
                (m.tm_gmtoff == prev.tm_gmtoff ? lo : hi) = mid;
            }
            changes.push_back(hi);
        }
        prev = now;
    }
    ASSERT_FALSE(changes.empty()) << GetParam().why << ": no zone change found in " << GetParam().year;

    for (const std::time_t change : changes)
        for (std::time_t t = change - 300; t <= change + 300; ++t) expectSame(t, static_cast<int>(t % 1000));
    // And through the year at a stride that meets every second of the minute.
    for (std::time_t t = start; t < end; t += 997) expectSame(t, 999);
}

INSTANTIATE_TEST_SUITE_P(Zones, LocalTime, ::testing::ValuesIn(zoneYears),
                         [](const ::testing::TestParamInfo<ZoneYear>& p) {
                             std::string name = p.param.zone;
                             for (char& c : name)
                                 if (c == '/') c = '_';
                             return name;
                         });

}  // namespace
