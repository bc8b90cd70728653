// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's regional settings as the program reads them from the system locale.

#include "base/RegionalSettings.h"

class QLocale;

namespace vrx {

RegionalSettings regionalSettings(const QLocale& locale);

// regionalSettings(QLocale::system()).
RegionalSettings systemRegionalSettings();

// Called before the application object. Under a locale that is not UTF-8 (LC_ALL=C, as
// services and scripts often run), Qt 6.8 switches the character type to UTF-8, which is
// what the program wants, and says so in four lines on standard error: that note is dropped,
// every other message goes where it went.
void dropUtf8LocaleSwitchNote();

}  // namespace vrx
