// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The standard error box: what the user sees when an exception escapes an event handler.
// Plain C++ over the message function; the application object (a QApplication) calls
// showCurrentException() from its notify() override, widgets' handlers run through
// runHandler().

#include <exception>
#include <string>

namespace vrx {

// Caption of the standard error box.
inline constexpr char applicationTitle[] = "VRXTool";

// The standard error box for the exception being handled (call inside a catch block):
// its text, with a closing full stop, under the application's title. While one box is open,
// further errors wait their turn (each text once, at most 16) and follow when it closes.
void showCurrentException();

// Calls handler(); an exception it throws is shown in the standard error box here. For
// handlers connected to signals of widgets and actions: Qt's GUI code between the signal and
// the handler is built without exception support, so an exception must not unwind through
// it (it would skip that code's clean-up). The application's notify() stays the backstop for
// everything else.
template <class Handler>
void runHandler(Handler&& handler) {
    try {
        handler();
    } catch (...) {
        showCurrentException();
    }
}

// The text the standard error box shows for an exception.
std::string exceptionText(const std::exception& e);

}  // namespace vrx
