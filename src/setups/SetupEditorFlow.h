// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The setup editor's workflow without its window: the opening (buttons off, grid cleared, a
// pause, then the fetch of all 20 setups), sending all 20, and handing the link back to the
// main window on closing. The window (TfrmSetup) forwards its events and its two timers'
// ticks here and is driven back through SetupEditorView; the meter and the main window are
// reached through SetupEditorLink.
//
// While an operation runs (from the opening until the first fetch has ended, a send, a save)
// the flow is busy: the four buttons are off, clicks and closes are refused. The buttons
// come back however the operation ends, an exception from the link included.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/LinkInterfaces.h"
#include "setups/SetupEditorLink.h"

namespace vrx {

struct SetupConversionError;

// What the flow asks of the editor window.
class SetupEditorView {
public:
    virtual ~SetupEditorView() = default;
    // Send, Save, Read and Close, all four together.
    virtual void setButtonsEnabled(bool enabled) = 0;
    virtual void resetProgress() = 0;
    // One setup further, never past the last.
    virtual void stepProgress() = 0;
    virtual void clearGrid() = 0;
    // Shows a fetched numbered setup line in row. False when the row was left as it was:
    // error->field then names the first field that is no number, or keeps -1 when the line
    // was too long to be read at all.
    virtual bool parseSetupLine(std::string_view text, int row, SetupConversionError* error) = 0;
    // Row's setup line, unnumbered.
    virtual std::string buildSetupLine(int row) const = 0;
    // True when the row holds a setup: fetched, read from a file or edited since the grid
    // was last cleared. A row that holds none is not sent.
    virtual bool rowHoldsSetup(int row) const = 0;
    // Moves the grid's cursor to the first cell, ending an edit in progress.
    virtual void selectFirstCell() = 0;
    virtual bool windowVisible() const = 0;
    // Asks the window to close; the window comes back through closeRequested().
    virtual void closeWindow() = 0;
};

// The message naming the setups (numbers 1 to 20, ascending) that a send left unsent,
// runs of three or more as ranges: "Setups 7 to 20 were not sent, as ...", "Setups 2, 5 and
// 9 to 11 were not sent, as ...", "Setup 3 was not sent, as ...".
std::string unsentSetupsMessage(const std::vector<int>& setupNumbers);
extern const char* const unsentSetupsCaption;

class SetupEditorFlow {
public:
    // The pause between showing and arming getTimer, then getTimer's delay to the fetch.
    static constexpr int openPauseMs = 1500;
    static constexpr int getDelayMs = 500;

    // The timers are only started, stopped and re-timed here; the window forwards their
    // ticks to pauseTimerTimer() and getTimerTimer().
    SetupEditorFlow(const SetupEditorLink& link, SetupEditorView& view, LinkTimer& pauseTimer, LinkTimer& getTimer);
    SetupEditorFlow(const SetupEditorFlow&) = delete;
    SetupEditorFlow& operator=(const SetupEditorFlow&) = delete;

    // The window was shown (not restored from minimised): buttons off, progress and grid
    // cleared, and the pause begins. A showing during the pause begins it afresh.
    void FormShow();
    // The pause is over: getTimer is armed, unless the window was hidden meanwhile; then
    // the buttons come back and nothing is fetched.
    void pauseTimerTimer();
    void getTimerTimer();
    // Fetches setups 1 to 20 into rows 0 to 19; stops at the first that fails to come, is
    // too long to be read, or holds a non-number or a control character, with its message.
    void fetchSetups();
    // Stores rows 0 to 19 as setups 1 to 20; stops at the first that fails, with a message.
    // A row that holds no setup (after a fetch that stopped early) is skipped, so the setup
    // in the meter is not overwritten with empty fields; when the send has run through, one
    // message names the setups left unsent.
    void btnSendClick();
    // The window is asked to close (closeRequested() hands the link back).
    void btnCloseClick();
    // The window is asked to close, by Close or by the window system. False: it must stay
    // open. When the window is visible, the link has been handed back by the time this
    // returns true.
    bool closeRequested();

    bool busy() const { return busy_; }
    // Buttons on and not busy, or off and busy.
    void setButtonsEnabled(bool enabled);

    // Buttons off and busy while it lives; when it ends (however the operation ends) the
    // buttons come back, unless the flow has been destroyed meanwhile.
    class ButtonsOff {
    public:
        ~ButtonsOff();
        ButtonsOff(const ButtonsOff&) = delete;
        ButtonsOff& operator=(const ButtonsOff&) = delete;

    private:
        friend class SetupEditorFlow;
        explicit ButtonsOff(SetupEditorFlow& flow);
        SetupEditorFlow* flow_;
        std::weak_ptr<const bool> alive_;
    };
    [[nodiscard]] ButtonsOff disableButtons();

private:
    void FormClose();

    const SetupEditorLink& link_;
    SetupEditorView& view_;
    LinkTimer& pauseTimer_;
    LinkTimer& getTimer_;
    bool busy_ = false;
    // Expires with the flow. A transfer waits with events flowing, and the editor can be
    // destroyed meanwhile; a weak copy taken before the wait tells whether it still exists.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace vrx
