// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Dates and times as text in the Qt-style patterns that QLocale gives for its short date and
// long time formats: written for the log's records and read back from them.

#include "base/LocalDateTime.h"
#include "base/RegionalSettings.h"

#include <string>
#include <string_view>

namespace vrx {

// Formats a date and time with a pattern: d dd ddd dddd, M MM MMM MMMM, yy yyyy, h hh H HH,
// m mm, s ss, z zzz, AP A ap a, t, and '...' for literal text ('' is one quote). With AP/ap
// anywhere in the pattern h and hh count 12-hour time. Day and month names are English; the
// AM/PM texts come from the regional settings.
std::string formatDateTime(std::string_view pattern, const LocalDateTime& when, const RegionalSettings& regional);

// Reads what formatDateTime writes with the same pattern: the whole of `text` must fit it.
// On success the fields of `when` that the pattern names are set (yy counts from 2000); a
// day, month or time of day out of range does not fit.
bool parseDateTime(std::string_view pattern, std::string_view text, const RegionalSettings& regional,
                   LocalDateTime& when);

}  // namespace vrx
