#pragma once
// One line of the data log, built from a sample of the display tick (its time, configuration
// and derived values) and the user's regional settings. Nothing here touches a file or the
// clock, so every field can be checked with fixed inputs.

#include "base/LocalDateTime.h"
#include "base/LogFormat.h"
#include "base/MeterSample.h"
#include "base/RegionalSettings.h"

#include <string>
#include <string_view>

namespace vrx {

// Formats a date and time with a Qt-style pattern (the patterns QLocale gives for its short
// date and long time formats): d dd ddd dddd, M MM MMM MMMM, yy yyyy, h hh H HH, m mm, s ss,
// z zzz, AP A ap a, t, and '...' for literal text ('' is one quote). With AP/ap anywhere in
// the pattern h and hh count 12-hour time. Day and month names are English; the AM/PM texts
// come from the regional settings.
std::string formatDateTime(std::string_view pattern, const LocalDateTime& when,
                           const RegionalSettings& regional);

// The record of a data-state sample: ten fields separated by commas, no line end. The values
// are the sample's derived ones, so a reading over range is logged at its limit times the
// offset gain. Fields that do not apply to the meter's features are empty; a field whose
// value is not a finite number (dBm of no power before the meter has reported its dynamic
// range) is empty as well.
std::string logRecord(const MeterSample& sample, const RegionalSettings& regional);

}  // namespace vrx
