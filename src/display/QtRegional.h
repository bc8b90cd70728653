#pragma once
// The user's regional settings as the program reads them from the system locale.

#include "base/RegionalSettings.h"

class QLocale;

namespace vrx {

RegionalSettings regionalSettings(const QLocale& locale);

// regionalSettings(QLocale::system()).
RegionalSettings systemRegionalSettings();

}  // namespace vrx
