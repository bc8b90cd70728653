// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/BackgroundJobs.h"

#include <algorithm>

namespace vrx {

// Callers queue work under mutex_, and one worker thread, started by the first post, takes it from
// the front and runs it. wake_ tells the worker of new work or of stopping, and idle_ tells drain
// that the queue has run out. The destructor sets stop_ and joins, and the worker leaves only once
// the queue is empty.
BackgroundJobs::~BackgroundJobs() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void BackgroundJobs::post(std::string key, std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        const auto same = std::find_if(waiting_.begin(), waiting_.end(), [&](const auto& w) { return w.first == key; });
        if (same != waiting_.end())
            same->second = std::move(job);
        else
            waiting_.emplace_back(std::move(key), std::move(job));
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

void BackgroundJobs::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return waiting_.empty() && !busy_; });
}

void BackgroundJobs::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
        if (waiting_.empty()) return;  // stopping, nothing left
        std::function<void()> job = std::move(waiting_.front().second);
        waiting_.pop_front();
        busy_ = true;
        // Unlocked while the job runs, so post can queue more meanwhile; busy_ keeps drain waiting
        // for this job, which has left the queue.
        lock.unlock();
        job();
        lock.lock();
        busy_ = false;
        if (waiting_.empty()) idle_.notify_all();
    }
}

BackgroundJobs& settingsWrites() {
    static BackgroundJobs jobs;
    return jobs;
}

}  // namespace vrx
