// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The alarm settings in the program's settings file (group "Alarms"). Reading checks every
// entry as the dialog does: a file that was edited by hand into something the dialog would
// refuse, or that cannot be read at all, is ignored as a whole.

#include "alarms/AlarmRules.h"

#include <string>

class QSettings;

namespace vrx {

// The stored settings, or the defaults (every alarm off) when none are stored or the file
// cannot be read. When the alarm entries are damaged: the defaults, and `problem` says what
// was wrong (empty otherwise).
AlarmSettings readAlarmSettings(QSettings& settings, std::string& problem);
void writeAlarmSettings(QSettings& settings, const AlarmSettings& alarms);

}  // namespace vrx
