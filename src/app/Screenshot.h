// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// VRXTOOL_SCREENSHOT=FILE: once the main window is shown, VRXTool saves a picture of it to
// FILE as PNG. For documentation pictures, and to check an installation where there is no
// display (QT_QPA_PLATFORM=offscreen): the file appears only when the window is up.

#include <functional>

class QWidget;

namespace vrx {

// Does nothing unless VRXTOOL_SCREENSHOT is set. `ready`, when given, holds the picture back
// until it says the window shows what its user would see (the panel drawn from a first tick,
// not the texts it was built with).
void saveScreenshotWhenShown(QWidget* window, std::function<bool()> ready = {});

}  // namespace vrx
