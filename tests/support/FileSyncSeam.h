// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Takes the place of the file sync (base/FileSync.h) for one test: counts every sync, notes
// the file's size at each, and can fail a chosen sync or hold syncs until released, as a slow
// medium does. The real sync still runs for the syncs that pass.

#include "base/FileSync.h"

#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vrx::test {

class FileSyncSeam {
public:
    FileSyncSeam() {
        previous_ = setFileSync([this](int fd) { return sync(fd); });
    }
    ~FileSyncSeam() {
        release();
        setFileSync(previous_);
    }
    FileSyncSeam(const FileSyncSeam&) = delete;
    FileSyncSeam& operator=(const FileSyncSeam&) = delete;

    // The sync with this number (1 for the first) and every one after it fail with `err`.
    void failFrom(int n, int err = EIO) {
        std::lock_guard<std::mutex> lock(mutex_);
        failFrom_ = n;
        failErr_ = err;
    }
    // Syncs from now on wait until release().
    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    // Waits (bounded) until a sync is waiting in hold().
    bool waitUntilHolding(int ms = 10000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return waiting_ > 0; });
    }
    // A sync is waiting in hold() now.
    bool holding() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return waiting_ > 0 && held_;
    }
    int count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    // The file's size at each sync, in order.
    std::vector<std::int64_t> sizes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sizes_;
    }

private:
    int sync(int fd) {
        std::unique_lock<std::mutex> lock(mutex_);
        const int n = ++count_;
        struct stat st {};
        sizes_.push_back(::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_; });
        --waiting_;
        if (failFrom_ > 0 && n >= failFrom_) return failErr_;
        lock.unlock();
        return systemFileSync(fd);
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    FileSyncFunction previous_;
    int count_ = 0;
    int waiting_ = 0;
    int failFrom_ = 0;
    int failErr_ = EIO;
    bool held_ = false;
    std::vector<std::int64_t> sizes_;
};

}  // namespace vrx::test
