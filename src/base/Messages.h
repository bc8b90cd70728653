// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way the program tells the user something: a modal box with a fixed text, a fixed
// caption, one OK button and no icon. The Qt side installs a sink that shows the box; tests
// install a recorder, so every message is seen and no test blocks on a modal box.

#include <functional>
#include <string>

namespace vrx {

// Text and caption are UTF-8. Bytes from the meter or a file must be converted from
// Latin-1 before they are put into a message.
using MessageSink = std::function<void(const std::string& text, const std::string& caption)>;

// Shows the message (through the installed sink) and returns when the user has dismissed it.
// With no sink installed the message is dropped.
void showMessage(const std::string& text, const std::string& caption);

// Installs a sink and returns the one it replaces.
MessageSink setMessageSink(MessageSink sink);

// Latin-1 bytes (as they come from the meter or a setup file) to UTF-8, for messages.
std::string latin1ToUtf8(const std::string& bytes);

}  // namespace vrx
