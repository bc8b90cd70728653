// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A local calendar date and time of day, as the clock gives it once per sample. Plain data:
// formatting it for the log belongs to the log.

#include <string>

namespace vrx {

struct LocalDateTime {
    int year = 2000;
    int month = 1;      // 1..12
    int day = 1;        // 1..31
    int dayOfWeek = 1;  // 1 Monday .. 7 Sunday
    int hour = 0;       // 0..23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    std::string timeZone;  // abbreviation such as "CET"; may be empty
};

}  // namespace vrx
