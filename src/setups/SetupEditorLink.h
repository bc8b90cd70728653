// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the setup editor needs of the meter's channel, as plain functions: createForms() points
// them at the main window's channel (in Forms.cpp); tests give fakes.

#include <functional>
#include <string>

namespace vrx {

// An empty function means "not connected": a transfer then fails, the hand-back is skipped.
struct SetupEditorLink {
    // The channel's getSetup / storeSetup: wait for the meter (at most 5 s) with events
    // flowing.
    std::function<bool(int n, std::string& line)> getSetup;
    std::function<bool(int index, const std::string& text)> storeSetup;
    // Closing: the link goes back to the main window, which shows itself again, and looks
    // for the meter (ChannelCore::giveBack).
    std::function<void()> giveBack;
};

}  // namespace vrx
