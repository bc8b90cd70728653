// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// End-to-end test harness: the simulated meter served on a pseudo-terminal from a thread of
// its own, with COMn of the program pointed at it, so that the real program classes with
// the real QSerialPort talk to it as to a meter on a cable.
//
//     vrx::e2e::SimHarness sim;                      // COM1 -> the simulator, unpaced
//     sim.withSim([](vrx::MeterSim& m) { m.setReadings(12.5, 0.25); });
//     comm.openPort(1); comm.resetLink();
//     ASSERT_TRUE(vrx::e2e::waitUntil([&] { return state.commState == vrx::commData; }));
//
// Every access to the meter goes through withSim (under the server's lock); waits go
// through waitUntil, which keeps the Qt event loop running and never sleeps a fixed time.

#include "MeterSim.h"
#include "PtyServer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrx::e2e {

class SimHarness {
public:
    struct Options {
        bool pace = false;  // 9600 baud pacing (slower; for tests about timing on the line)
        int comNumber = 1;  // which VRXTOOL_COMn to point at the simulator; 0: none
    };

    SimHarness();
    explicit SimHarness(Options options);
    ~SimHarness();  // stops the simulator and restores VRXTOOL_COMn
    SimHarness(const SimHarness&) = delete;
    SimHarness& operator=(const SimHarness&) = delete;

    // The device the program opens (/dev/pts/N); empty while unplugged.
    std::string slavePath() const { return server_.slavePath(); }

    // Runs f(MeterSim&) under the simulator's lock: settings, faults, setups, counters.
    template <class F>
    auto withSim(F&& f) {
        return server_.withSim(std::forward<F>(f));
    }
    // Shorthands for the common cases.
    void setFaults(const std::function<void(MeterSim::Faults&)>& change);
    void setReadings(double fwd, double rfl);
    std::string setupLine(int n);
    void setSetupLine(int n, const std::string& line);
    void inject(std::string_view bytes);  // put bytes on the line now (once the port is open)
    std::string received();               // every byte the program wrote so far
    void clearReceived();
    std::int64_t nowMs() const { return server_.nowMs(); }

    // Whether the program has the device open now (as the simulator last saw it).
    bool clientConnected() const { return server_.clientConnected(); }

    // Pull the cable: the pty's master is closed and its device disappears. replug opens a
    // new pty (the path may change) and points VRXTOOL_COMn at it again.
    void unplug();
    bool replug();

    PtyServer& server() { return server_; }

private:
    void pointComAt(const std::string& path);

    Options options_;
    PtyServer server_;
    std::string envName_;
    std::optional<std::string> savedEnv_;
};

// Runs the Qt event loop until cond() holds or timeoutMs passes; true when cond() held.
bool waitUntil(const std::function<bool()>& cond, int timeoutMs = 5000);

// Keeps the event loop running for ms (for "nothing happens within" checks only; no test
// may depend on timing).
void keepRunning(int ms);

// Records every message the program shows while it lives, in place of a modal box.
class MessageRecorder {
public:
    struct Message {
        std::string text;
        std::string caption;
    };
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    const std::vector<Message>& messages() const { return messages_; }
    void clear() { messages_.clear(); }

private:
    std::vector<Message> messages_;
    std::function<void(const std::string&, const std::string&)> previous_;
};

}  // namespace vrx::e2e
