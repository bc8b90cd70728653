// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/LogWriter.h"

#include <utility>
#include <vector>

namespace vrx {

// Moves the writing and syncing of log lines to one background thread, while open still opens the
// file on the caller's. The calls queue jobs under mutex_; run takes the whole queue as a batch
// and works through it in order. Each job shares ownership of its session, so a closed session
// lives until its last job is done. Write failures go to the handler, or are kept for
// deliverFailures.
LogWriter::LogWriter(std::size_t capacity) : capacity_(capacity) {}

LogWriter::~LogWriter() {
    {
        // The owner is going: what fails while the queue is finished is told to nobody.
        std::lock_guard<std::mutex> lock(mutex_);
        wakeOwner_ = nullptr;
    }
    // The close job must be queued before stopping_ is set: run leaves only on an empty queue, so
    // what is queued is still processed before the join.
    close();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void LogWriter::setFailureHandler(FailureHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    onFailure_ = std::move(handler);
}

void LogWriter::setFailureWake(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(mutex_);
    wakeOwner_ = std::move(wake);
}

void LogWriter::deliverFailures(const FailureHandler& handler) {
    std::vector<Kept> kept;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapped out under the lock and handed over outside it, so the handler may call methods
        // that take mutex_.
        kept.swap(kept_);
    }
    for (const Kept& k : kept) handler(k.session, k.failure, k.errorText);
}

bool LogWriter::open(const std::string& path, std::string header) {
    close();
    auto session = std::make_shared<Session>();
    if (!session->file.openLogFile(path, /*headerLater=*/true)) {
        error_ = session->file.errorText();
        return false;
    }
    error_.clear();
    session->id = ++sessionCount_;
    session_ = session;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    // Queued before open returns, so the header precedes the first record.
    if (session->file.needsHeader()) push({Job::Kind::header, std::move(session), std::move(header)});
    return true;
}

bool LogWriter::write(std::string record) {
    if (!session_) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only records count against the capacity. The count returns to 0 when run takes a batch,
        // so a full queue can build up behind the batch being written.
        if (queuedRecords_ >= capacity_) return false;
    }
    push({Job::Kind::record, session_, std::move(record)});
    return true;
}

void LogWriter::close() {
    if (!session_) return;
    push({Job::Kind::close, std::move(session_), {}});
    session_ = nullptr;
}

void LogWriter::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue is not enough: run empties it before it writes, and busy_ covers that time.
    drained_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void LogWriter::push(Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (job.kind == Job::Kind::record) ++queuedRecords_;
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void LogWriter::run() {
    std::vector<Job> batch;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) break;  // stopping, and everything has been written
        // Everything queued so far, so one sync can cover the records that piled up while the
        // previous one took its time.
        batch.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
        queue_.clear();
        queuedRecords_ = 0;
        busy_ = true;
        lock.unlock();
        std::shared_ptr<Session> unsynced;
        for (Job& job : batch) process(job, unsynced);
        syncPending(unsynced);
        batch.clear();
        lock.lock();
        busy_ = false;
        if (queue_.empty()) drained_.notify_all();
    }
}

void LogWriter::process(Job& job, std::shared_ptr<Session>& unsynced) {
    Session& s = *job.session;
    // One sync covers neighbouring records of a session. For two records of A, A's close, then a
    // record of B, A is synced once at its close and B once after the batch.
    if (unsynced && unsynced != job.session) syncPending(unsynced);
    switch (job.kind) {
        case Job::Kind::header:
            if (!s.failed && !s.file.writeHeader(job.line)) report(s, Failure::header);
            break;
        case Job::Kind::record:
            if (s.failed) break;
            if (s.file.writeLogRecord(job.line, /*sync=*/false))
                unsynced = job.session;
            else
                report(s, Failure::record);
            break;
        case Job::Kind::close:
            syncPending(unsynced);
            s.file.closeLogFile();
            break;
    }
}

void LogWriter::syncPending(std::shared_ptr<Session>& unsynced) {
    if (!unsynced) return;
    Session& s = *unsynced;
    // The reference stays valid after this reset because the jobs in run's batch still hold the
    // session.
    unsynced = nullptr;
    if (!s.failed && !s.file.syncRecords()) report(s, Failure::record);
}

void LogWriter::report(Session& session, Failure failure) {
    // From here on the session's headers, records and syncs are skipped; its close job still
    // closes the file.
    session.failed = true;
    FailureHandler handler;
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handler = onFailure_;
        if (!handler) {
            kept_.push_back({session.id, failure, session.file.errorText()});
            wake = wakeOwner_;
        }
    }
    // Runs on the writing thread without the lock. A handler must not call drain(), which would
    // wait for the very batch it is called from.
    if (handler)
        handler(session.id, failure, session.file.errorText());
    else if (wake)
        wake();
}

}  // namespace vrx
