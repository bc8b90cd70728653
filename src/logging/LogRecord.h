// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One line of the data log, built from a sample of the display tick (its time, configuration
// and derived values) and the user's regional settings. Nothing here touches a file or the
// clock, so every field can be checked with fixed inputs.

#include "base/DateTimeText.h"
#include "base/LocalDateTime.h"
#include "base/LogFormat.h"
#include "base/MeterSample.h"
#include "base/RegionalSettings.h"

#include <array>
#include <string>
#include <string_view>

namespace vrx {

// The character between a log line's fields. Where the decimal separator is a comma the
// numbers hold commas, so the fields are separated by ";" there (what spreadsheet programs
// in those locales expect); everywhere else by ",".
char logFieldSeparator(const RegionalSettings& regional);
// The header line under these regional settings: logHeader, with "; " in place of ", "
// where the fields are separated by ";".
std::string logHeaderLine(const RegionalSettings& regional);

// The record of a data-state sample: ten fields separated by logFieldSeparator(), no line end. The values
// are the sample's derived ones, so a reading over range is logged at its limit times the
// offset gain. Fields that do not apply to the meter's features are empty; a field whose
// value is not a finite number (dBm of no power before the meter has reported its dynamic
// range) is empty as well.
std::string logRecord(const MeterSample& sample, const RegionalSettings& regional);

// The record's eight value fields, "Fwd W" to "RL", as logRecord writes them with the given
// decimal separator: empty where the meter's features give no value or it is not finite.
// Whatever else reports a record (the logger's messages) takes its numbers from here, so they
// read exactly as the log does.
using LogValueFields = std::array<std::string, 8>;
LogValueFields logValueFields(const MeterSample& sample, std::string_view decimalSeparator);

}  // namespace vrx
