// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Serves a MeterSim on a pseudo-terminal: the program opens the slave side as its serial
// port, the server reads the commands from the master side, feeds them to the meter and
// writes the meter's replies back, paced at 9600 baud 8N1 unless told not to (a pty has no
// line speed of its own).
//
// The loop runs either on the caller's thread (run) or on a thread of its own (start). The
// MeterSim is reached from any thread through withSim, under the server's lock; unplug and
// replug are carried out by the loop thread, since closing a descriptor that another thread
// polls is not safe.

#include "MeterSim.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vrx {

class PtyServer {
public:
    struct Options {
        bool pace = true;  // 9600 baud 8N1: one byte every 1.0417 ms
    };

    PtyServer();
    explicit PtyServer(Options options);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the pseudo-terminal (raw mode from the first moment, so the line discipline
    // neither echoes nor rewrites CR LF). False with a reason when the system refuses.
    bool open(std::string& error);
    // The device the program opens, for example /dev/pts/7; empty while unplugged.
    std::string slavePath() const;

    // Runs on the server's thread right after the last byte of a line (its LF) has been
    // written, with the line's bytes since the previous LF (noise included, the LF left out,
    // at most maxSentLine of the newest). Set before the loop runs.
    static constexpr std::size_t maxSentLine = 4096;
    void setLineSentHandler(std::function<void(std::string_view line)> handler) { onLineSent_ = std::move(handler); }

    // Runs the loop on the calling thread until requestStop.
    void run();
    // Runs the loop on a thread of its own; stop() ends and joins it.
    void start();
    void stop();
    // Safe from a signal handler.
    void requestStop();

    // The cable pulled out: the master is closed and the slave device disappears, so the
    // program's port sees the other side vanish. replug creates a new pseudo-terminal, whose
    // path may differ from the old one.
    void unplug();
    bool replug(std::string& error);
    bool isPlugged() const;
    // Whether something has the slave side open now (as last seen by the loop).
    bool clientConnected() const { return connected_.load(); }
    // How often the loop has woken up: a spinning loop shows here long before it shows as
    // a hot core.
    std::uint64_t wakeups() const { return wakeups_.load(); }

    // Runs f(MeterSim&) under the server's lock and wakes the loop, so that replies or
    // injected bytes queued by f go out at once.
    template <class F>
    auto withSim(F&& f) {
        struct Waker {
            PtyServer* s;
            ~Waker() { s->wake(); }
        } waker{this};
        std::lock_guard<std::mutex> lock(simMutex_);
        return f(sim_);
    }
    // Monotonic milliseconds on the meter's clock (what MeterSim calls nowMs).
    std::int64_t nowMs() const;

    // A further descriptor for the loop to watch (vrx-sim's control FIFO); onData gets what
    // was read from it, on the loop thread. Set before the loop starts.
    void watch(int fd, std::function<void(std::string_view)> onData);

private:
    void loop();
    void wake();
    void closeMaster();
    bool openMaster(std::string& error);
    void runInLoop(const std::function<void()>& task);
    void runTasks();
    void setConnected(bool connected);
    void lineWritten(std::string_view written);
    std::int64_t nowNs() const;

    Options options_;
    std::function<void(std::string_view)> onLineSent_;
    std::string sentLine_;  // written since the last LF, for onLineSent_
    MeterSim sim_;
    mutable std::mutex simMutex_;

    int master_ = -1;
    int wakeFd_ = -1;
    std::string slavePath_;
    mutable std::mutex pathMutex_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> wakeups_{0};
    std::int64_t epochNs_ = 0;
    std::string tx_;               // reply bytes taken from the meter, not yet written
    std::int64_t nextByteNs_ = 0;  // pacing: when the next byte may go out

    int watchFd_ = -1;
    std::function<void(std::string_view)> onWatch_;

    struct Task {
        const std::function<void()>* fn;
        bool done = false;
    };
    std::mutex taskMutex_;
    std::condition_variable taskDone_;
    std::vector<Task*> tasks_;
    bool loopRunning_ = false;
    std::thread::id loopThread_;
    std::thread thread_;
};

}  // namespace vrx
