// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The message sink of the running program: each message in a modal box with its text, its
// caption, one OK button and no icon, over the active window.

#include <string>

namespace vrx {

void showMessageBox(const std::string& text, const std::string& caption);

// Makes showMessageBox the sink of showMessage.
void installQtMessageSink();

}  // namespace vrx
