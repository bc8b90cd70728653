// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fetching and storing one setup on the meter. Commands:
//   "SGET," n CR            fetch setup n (1 to 20, decimal, no leading zeros)
//   "SSTO," numbered line CR store a setup; the number travels inside the line
// Replies, as the framer's setup detector delivers them (the text after the "S"):
//   "GET," numbered line    the fetched setup; while a fetch waits, one that names another
//                           setup number is not its answer (a late duplicate, a confused
//                           meter) and is ignored
//   "OK" or "OK,..."        the store acknowledgement
// and "ERRsetup" CR LF through the error detector, which aborts the transfer.
//
// The waiting itself belongs to the caller (the Qt side runs a nested event loop): begin*
// writes the command and arms the timer, the handlers settle the transfer, finish* reads
// the result.

#include <functional>
#include <string>

#include "link/LinkInterfaces.h"

namespace vrx {

constexpr int setupTimeoutMs = 5000;

class SetupTransfer {
public:
    // setupTimer: a repeating timer whose first tick ends the wait; stopped between waits.
    SetupTransfer(MeterPort& port, LinkTimer& setupTimer);

    // Called whenever a flag that ends the wait becomes true, so the waiter can wake up.
    void setSettledHandler(std::function<void()> handler) { settled_ = std::move(handler); }

    // Writes the command and starts the 5 s. Throws if the port is closed.
    void beginGet(int n);
    void beginStore(const std::string& numberedLine);
    // True while the transfer begun last waits for its reply.
    bool waiting() const;
    // Stops the timer and gives the result. The reply wins over a time-out that came with
    // it: the result is the success flag, whatever setupAbort says.
    bool finishGet(std::string& line);
    bool finishStore();

    void pktSetupStringPacket(const std::string& text);
    void setupTimerTimer();
    // The meter's "ERRsetup", or the port going away under a transfer.
    void abortTransfer();

    bool setupAbort() const { return setupAbort_; }
    bool setupReceived() const { return setupReceived_; }
    bool setupStored() const { return setupStored_; }
    const std::string& fetchedLine() const { return fetchedLine_; }

private:
    enum class Waiting { nothing, fetch, store };
    void begin(Waiting what, const std::string& command);
    void notifySettled();

    MeterPort& port_;
    LinkTimer& timer_;
    std::function<void()> settled_;
    Waiting waiting_ = Waiting::nothing;
    int requested_ = 0;  // the setup number of the fetch waited for

    bool setupAbort_ = false;
    bool setupReceived_ = false;
    bool setupStored_ = false;
    std::string fetchedLine_;
};

}  // namespace vrx
