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

}  // namespace vrx
