// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's regional settings as the readouts and the log use them. The program builds this
// from QLocale::system(); tests fix it. The meter wire and setup lines never use it: they
// always write numbers with a period.

#include <string>

namespace vrx {

struct RegionalSettings {
    std::string decimalSeparator = ".";  // UTF-8; usually "." or ","
    // Qt date/time format patterns (QLocale::dateFormat(QLocale::ShortFormat),
    // QLocale::timeFormat(QLocale::LongFormat)).
    std::string shortDateFormat = "M/d/yyyy";
    std::string longTimeFormat = "h:mm:ss AP";
    // What "AP"/"ap" in a time pattern stand for (QLocale::amText(), QLocale::pmText()).
    std::string amText = "AM";
    std::string pmText = "PM";
};

}  // namespace vrx
