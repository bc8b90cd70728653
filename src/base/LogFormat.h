// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The data log's file format as both its writer (logging/) and its reader (monitor/) know it:
// the header line and the shape of a record. The record's text itself is made in
// logging/LogRecord.h.

#include <string_view>

namespace vrx {

// The first line of a log file that the program creates. Its separators are ", ".
inline constexpr std::string_view logHeader = "Date, Time, Fwd W, Fwd dBm, Rfl W, Rfl dBm, Match %, rho, VSWR, RL";

// A record: the date, the time and these eight numbers, separated by single commas, an empty
// field where a value does not apply. Each number has a fixed count of decimals (the forward
// watts one more without reflected measurement), so under a comma decimal separator a record
// still splits into its fields by that shape.
inline constexpr int logNumberFields = 8;
inline constexpr int logFieldDecimals[logNumberFields] = {6, 6, 6, 6, 1, 3, 3, 2};
inline constexpr int logFwdOnlyDecimals = 7;  // forward watts without reflected measurement

}  // namespace vrx
