// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Jobs run one after another on a thread of their own, so that the thread that posts them
// (the window's) never waits on a medium. Each job has a key: a job posted while another of
// the same key still waits takes its place (the later value of a setting is the one to write),
// so what waits stays bounded by the number of keys however fast they come.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace vrx {

class BackgroundJobs {
public:
    BackgroundJobs() = default;
    // Runs what is still waiting, then ends the thread.
    ~BackgroundJobs();
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;

    void post(std::string key, std::function<void()> job);
    // Returns once every job posted before it has run.
    void drain();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::pair<std::string, std::function<void()>>> waiting_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// The writes of the program's settings file.
BackgroundJobs& settingsWrites();

}  // namespace vrx
