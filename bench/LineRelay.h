// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A model of the serial cable at 9600 baud 8N1 between the program and the simulated meter:
// a pseudo-terminal for the program on one side, the simulator's pseudo-terminal on the
// other, and every byte in either direction delivered only once its ten bits would have
// crossed the line (1.0417 ms a byte, both directions at once). The simulator behind it runs
// unpaced; the relay is the line.
//
// It also notes when the last byte of every line the meter sends reached the program, so a
// benchmark can time what the program does with a reply from the moment it fully arrived.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vrx::bench {

class LineRelay {
public:
    struct Delivered {
        double at;         // monotonic seconds when the line's LF (or CR) was written
        std::string line;  // the line without its CR LF
    };

    LineRelay() = default;
    ~LineRelay();
    LineRelay(const LineRelay&) = delete;
    LineRelay& operator=(const LineRelay&) = delete;

    // Opens the program's pseudo-terminal and the meter's device and starts the line.
    bool start(const std::string& meterDevice, std::string& error);
    void stop();
    // The device the program opens.
    const std::string& programDevice() const { return programPath_; }

    // Lines from the meter delivered so far, oldest first.
    std::vector<Delivered> delivered() const;
    // When the relay read bytes written by the program (monotonic seconds), oldest first.
    std::vector<double> programWrites() const;
    // Bytes that crossed the line so far, each way.
    std::uint64_t bytesToMeter() const { return toMeterCount_.load(); }
    std::uint64_t bytesToProgram() const { return toProgramCount_.load(); }

private:
    struct Direction {
        int from = -1, to = -1;
        std::string queue;
        std::int64_t nextNs = 0;  // when the byte at the head of the queue has fully arrived
        bool busy = false;        // a byte is on the line
    };
    void loop();
    void pump(Direction& d, std::int64_t now, std::atomic<std::uint64_t>& count, bool toProgram);
    void noteByte(char c);

    int programMaster_ = -1, programSlave_ = -1, meterFd_ = -1;
    int wake_[2] = {-1, -1};
    std::string programPath_;
    Direction toMeter_, toProgram_;
    std::atomic<std::uint64_t> toMeterCount_{0}, toProgramCount_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;

    mutable std::mutex mutex_;
    std::vector<Delivered> delivered_;
    std::vector<double> programWrites_;
    std::string currentLine_;
    bool crSeen_ = false;
};

}  // namespace vrx::bench
