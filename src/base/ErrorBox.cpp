// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/ErrorBox.h"

#include "base/Messages.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace vrx {

std::string exceptionText(const std::exception& e) {
    std::string text = e.what();
    // As the standard box always did: a full stop unless the text already ends in punctuation.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

namespace {
// A handler that throws on every timer tick would otherwise open box after box, each inside
// the previous one's event loop, until the stack runs out. While one error box is open, new
// errors wait their turn (each text once) and follow when it closes.
constexpr std::size_t maxWaitingErrors = 16;
bool errorBoxOpen = false;
std::deque<std::string> waitingErrors;
}  // namespace

void showCurrentException() {
    std::string text;
    try {
        throw;
    } catch (const std::exception& e) {
        text = exceptionText(e);
    } catch (...) {
        text = "An unexpected error occurred.";
    }
    if (errorBoxOpen) {
        if (waitingErrors.size() < maxWaitingErrors &&
            std::find(waitingErrors.begin(), waitingErrors.end(), text) == waitingErrors.end())
            waitingErrors.push_back(std::move(text));
        return;
    }
    errorBoxOpen = true;
    struct Closed {
        ~Closed() {
            errorBoxOpen = false;
            waitingErrors.clear();
        }
    } closed;
    showMessage(text, applicationTitle);
    while (!waitingErrors.empty()) {
        const std::string next = std::move(waitingErrors.front());
        waitingErrors.pop_front();
        showMessage(next, applicationTitle);
    }
}

}  // namespace vrx
