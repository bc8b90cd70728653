// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Alarm events as text: the lines of the event file, and the values an action gets in its
// environment. The file is CSV with plain commas; its date and time are the local calendar
// time written as year-month-day and 24-hour time, and its numbers use the period, so the
// file reads the same whatever the PC's regional settings. A text field holding a comma, a
// quote or a line break is quoted, its quotes doubled.

#include "alarms/AlarmWatch.h"
#include "base/LocalDateTime.h"

#include <string>
#include <string_view>

namespace vrx {

inline constexpr std::string_view alarmEventHeader = "Date,Time,Event,Alarm,Value,Limit,Detail";

// One line of the event file, without its line end.
std::string alarmEventLine(const AlarmEvent& event);

// "2026-12-21 15:03:12".
std::string alarmTimeText(const LocalDateTime& local);
// A value in its alarm's unit, as many decimals as the panel gives it (VSWR 3, return loss 2,
// powers 6 significant digits, times 1); "inf" for a total mismatch, empty for none.
std::string alarmValueText(AlarmKind kind, double value);
// A limit as the user set it (shortest form).
std::string alarmLimitText(double limit);

// An alarm with its limit, as a list shows it: "VSWR above 2", "Forward power below 0.5 W",
// "No VRX lasting longer than 30 s".
std::string alarmWithLimitText(AlarmKind kind, double limit);
// One line for an event list: "VSWR above 2: Trip at 2.333", "VSWR above 2: Action, exit
// status 0".
std::string alarmEventSummary(const AlarmEvent& event);
// An active alarm for a banner: its name and limit, "(held)" once its value is back, and
// "(acknowledged)" once acknowledged.
std::string alarmBannerText(AlarmKind kind, const AlarmWatch& watch);
// An active alarm with its value now, for the big readout: "VSWR above 2: 2.333", "Forward
// power below 0.5 W: 0.21 W (acknowledged)", "No VRX lasting longer than 30 s: 42.0 s". A
// value that is not there now (a gap) leaves the banner text alone.
std::string alarmReadoutText(AlarmKind kind, const AlarmWatch& watch);

}  // namespace vrx
