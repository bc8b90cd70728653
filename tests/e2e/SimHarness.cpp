// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimHarness.h"

#include "support/WaitFor.h"

#include "base/Messages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <cstdlib>
#include <stdexcept>

namespace vrx::e2e {

// Runs the simulated meter behind a pseudo-terminal and points an environment variable at its
// path. Calls that touch the meter are passed as lambdas into withSim, while unplugging and
// replugging go to the server itself. The free functions wait with the Qt event loop running, and
// the recorder swaps the program's message sink for its lifetime.
SimHarness::SimHarness() : SimHarness(Options{}) {}

SimHarness::SimHarness(Options options) : options_(options), server_(PtyServer::Options{options.pace}) {
    std::string error;
    // Throwing here skips the destructor, which is harmless to the environment because no variable
    // has been changed yet.
    if (!server_.open(error)) throw std::runtime_error("simulator: " + error);
    server_.start();
    // With comNumber 0, envName_ stays empty, and that turns pointComAt and the destructor's
    // restore into no-ops.
    if (options_.comNumber > 0) {
        envName_ = "VRXTOOL_COM" + std::to_string(options_.comNumber);
        // Copied before setenv, which may invalidate getenv's pointer. An unset variable leaves
        // savedEnv_ empty, so the destructor unsets it again.
        if (const char* old = std::getenv(envName_.c_str())) savedEnv_ = old;
        pointComAt(server_.slavePath());
    }
}

SimHarness::~SimHarness() {
    server_.stop();
    if (!envName_.empty()) {
        if (savedEnv_)
            ::setenv(envName_.c_str(), savedEnv_->c_str(), 1);
        else
            ::unsetenv(envName_.c_str());
    }
}

void SimHarness::pointComAt(const std::string& path) {
    if (!envName_.empty()) ::setenv(envName_.c_str(), path.c_str(), 1);
}

void SimHarness::setFaults(const std::function<void(MeterSim::Faults&)>& change) {
    withSim([&](MeterSim& m) { change(m.faults()); });
}

void SimHarness::setReadings(double fwd, double rfl) {
    withSim([&](MeterSim& m) { m.setReadings(fwd, rfl); });
}

std::string SimHarness::setupLine(int n) {
    return withSim([&](MeterSim& m) { return m.setupLine(n); });
}

void SimHarness::setSetupLine(int n, const std::string& line) {
    withSim([&](MeterSim& m) { m.setSetupLine(n, line); });
}

void SimHarness::inject(std::string_view bytes) {
    // Read before withSim, so the clock is not queried while the lock is held.
    const std::int64_t now = server_.nowMs();
    withSim([&](MeterSim& m) { m.inject(bytes, now); });
}

std::string SimHarness::received() {
    return withSim([](MeterSim& m) { return m.receivedLog(); });
}

void SimHarness::clearReceived() {
    withSim([](MeterSim& m) { m.clearReceivedLog(); });
}

void SimHarness::unplug() { server_.unplug(); }

bool SimHarness::replug() {
    std::string error;
    // On failure the variable keeps the old path.
    if (!server_.replug(error)) return false;
    pointComAt(server_.slavePath());
    return true;
}

bool waitUntil(const std::function<bool()>& cond, int timeoutMs) { return test::waitFor(cond, timeoutMs); }

void keepRunning(int ms) { QTest::qWait(ms); }

MessageRecorder::MessageRecorder() {
    // The sink captures this, so nested recorders must be destroyed in reverse order, or a dead
    // one would be reinstated.
    previous_ = setMessageSink([this](const std::string& text, const std::string& caption) {
        messages_.push_back({text, caption});
    });
}

MessageRecorder::~MessageRecorder() { setMessageSink(previous_); }

}  // namespace vrx::e2e
