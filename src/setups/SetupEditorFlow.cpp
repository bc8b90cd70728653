// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "setups/SetupEditorFlow.h"

#include <functional>
#include <vector>

#include "base/Messages.h"
#include "setups/SetupLine.h"
#include "setups/SetupRecord.h"

namespace vrx {

namespace {

void runStep(const std::function<void()>& step) {
    if (step) step();
}

const char* const retrieveErrorText = "Error retrieving setup information";
const char* const setupErrorCaption = "Setup Error";

}  // namespace

const char* const unsentSetupsCaption = "Setups Not Sent";

std::string unsentSetupsMessage(const std::vector<int>& setupNumbers) {
    // Runs of consecutive numbers as "a to b" (two in a row stay two items).
    std::vector<std::string> items;
    for (std::size_t i = 0; i < setupNumbers.size();) {
        std::size_t j = i;
        while (j + 1 < setupNumbers.size() && setupNumbers[j + 1] == setupNumbers[j] + 1) ++j;
        if (j - i >= 2) {
            items.push_back(std::to_string(setupNumbers[i]) + " to " + std::to_string(setupNumbers[j]));
        } else {
            for (std::size_t k = i; k <= j; ++k) items.push_back(std::to_string(setupNumbers[k]));
        }
        i = j + 1;
    }
    std::string list;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) list += i + 1 == items.size() ? " and " : ", ";
        list += items[i];
    }
    if (setupNumbers.size() == 1)
        return "Setup " + list +
               " was not sent, as it was not fetched from the VRX, read from a file or edited. "
               "The VRX keeps it as it was.";
    return "Setups " + list +
           " were not sent, as they were not fetched from the VRX, read from a file or edited. "
           "The VRX keeps them as they were.";
}

SetupEditorFlow::SetupEditorFlow(const SetupEditorLink& link, SetupEditorView& view, LinkTimer& pauseTimer,
                                 LinkTimer& getTimer)
    : link_(link), view_(view), pauseTimer_(pauseTimer), getTimer_(getTimer) {}

SetupEditorFlow::ButtonsOff::ButtonsOff(SetupEditorFlow& flow) : flow_(&flow), alive_(flow.alive_) {
    flow.setButtonsEnabled(false);
}

SetupEditorFlow::ButtonsOff::~ButtonsOff() {
    if (!alive_.expired()) flow_->setButtonsEnabled(true);
}

SetupEditorFlow::ButtonsOff SetupEditorFlow::disableButtons() { return ButtonsOff(*this); }

void SetupEditorFlow::setButtonsEnabled(bool enabled) {
    busy_ = !enabled;
    view_.setButtonsEnabled(enabled);
}

void SetupEditorFlow::FormShow() {
    setButtonsEnabled(false);
    view_.resetProgress();
    getTimer_.stop();
    view_.clearGrid();
    // Stopped first: starting a running timer would let the earlier showing's pause go on.
    pauseTimer_.stop();
    pauseTimer_.setInterval(openPauseMs);
    pauseTimer_.start();
}

void SetupEditorFlow::pauseTimerTimer() {
    pauseTimer_.stop();
    if (!view_.windowVisible()) {
        setButtonsEnabled(true);
        return;
    }
    getTimer_.stop();
    getTimer_.setInterval(getDelayMs);
    getTimer_.start();
}

void SetupEditorFlow::getTimerTimer() {
    getTimer_.stop();
    fetchSetups();
}

void SetupEditorFlow::fetchSetups() {
    const std::weak_ptr<const bool> alive = alive_;
    // The buttons come back however the fetch ends, or the editor could never be closed.
    const ButtonsOff buttonsBack = disableButtons();
    view_.resetProgress();
    for (int n = 1; n <= setupCount; ++n) {
        std::string line;
        // Called through a copy: the wait may destroy the editor, and this link with it.
        const auto getSetup = link_.getSetup;
        const bool got = getSetup && getSetup(n, line);
        if (alive.expired()) return;
        if (!got) {
            showMessage(retrieveErrorText, setupErrorCaption);
            break;
        }
        SetupConversionError error;
        error.field = -1;
        if (!view_.parseSetupLine(line, n - 1, &error)) {
            // A reply too long to be a setup line is a fetch that failed: the row stays empty,
            // and so it is not sent over the meter's setup later.
            if (error.field >= 0)
                showMessage(setupConversionMessage(error), setupConversionCaption);
            else
                showMessage(retrieveErrorText, setupErrorCaption);
            break;
        }
        view_.stepProgress();
    }
}

void SetupEditorFlow::btnSendClick() {
    if (busy_) return;
    const std::weak_ptr<const bool> alive = alive_;
    view_.selectFirstCell();
    const ButtonsOff buttonsBack = disableButtons();
    view_.resetProgress();
    std::vector<int> unsent;
    for (int row = 0; row < setupCount; ++row) {
        // Asked for each row as the send reaches it: an edit made meanwhile counts.
        if (!view_.rowHoldsSetup(row)) {
            unsent.push_back(row + 1);
            view_.stepProgress();
            continue;
        }
        const std::string text = numberedSetupLine(row + 1, view_.buildSetupLine(row));
        const auto storeSetup = link_.storeSetup;
        const bool stored = storeSetup && storeSetup(row, text);
        if (alive.expired()) return;
        if (!stored) {
            showMessage("Error sending setup information", setupErrorCaption);
            return;
        }
        view_.stepProgress();
    }
    if (!unsent.empty()) showMessage(unsentSetupsMessage(unsent), unsentSetupsCaption);
}

void SetupEditorFlow::btnCloseClick() {
    if (busy_) return;
    // The window comes back through closeRequested(), which hands the link back.
    view_.closeWindow();
}

bool SetupEditorFlow::closeRequested() {
    // No closing in the middle of a transfer; a close from the window system (Alt+F4) does
    // what Close does, so the link is always handed back whole, in one piece.
    if (busy_) return false;
    if (!view_.windowVisible()) return true;
    FormClose();
    return true;
}

void SetupEditorFlow::FormClose() {
    getTimer_.stop();
    runStep(link_.giveBack);
}

}  // namespace vrx
