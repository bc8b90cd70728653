// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A log file (LogFile) written by a thread of its own, so that a slow medium (a USB stick, a network
// folder: hundreds of milliseconds, even seconds, per sync) never holds up the thread that
// makes the records. Opening stays with the caller, so it learns at once whether the file can
// be opened; the header, the records and the close go to the writer through a bounded queue,
// in order, each record in one write with its line end, a record torn by a full disk cut off
// again, and everything synced to the medium before the writer looks for more (when the
// medium keeps up, that is one sync per record; when it falls behind, one sync covers every
// record that queued up meanwhile, so the queue does not grow).
//
// A session runs from open() to close(). Its first failure ends it on the writer's side
// (later records of that session are dropped) and is reported once: to the failure handler
// on the writer's thread when there is one; otherwise it is kept until the owner takes it
// on its own thread (deliverFailures), and the owner is woken to do so.

#include "base/LogFile.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vrx {

class LogWriter {
public:
    // Records waiting for the writer at most; a record beyond them is refused.
    static constexpr std::size_t defaultCapacity = 1024;

    enum class Failure {
        header,  // the created file could not take its header: it has been removed again
        record,  // a record could not be written or synced
    };
    using FailureHandler = std::function<void(std::uint64_t session, Failure failure, const std::string& errorText)>;

    explicit LogWriter(std::size_t capacity = defaultCapacity);
    // Writes what is queued, closes the file and ends the thread.
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Set before the first open(); called on the writer's thread, in place of keeping the
    // failure for deliverFailures().
    void setFailureHandler(FailureHandler handler);
    // Called on the writer's thread when a failure has been kept; it must make
    // deliverFailures() run on the owner's thread soon, and not call it itself. Nobody is
    // woken once the writer is ending.
    void setFailureWake(std::function<void()> wake);
    // Hands the failures kept so far to `handler`, in order, on the calling thread.
    void deliverFailures(const FailureHandler& handler);

    // Ends an open session, then opens `path` for appending (on the calling thread); a file
    // created here gets `header` (logHeader when empty) as the writer's first line. False
    // when the file cannot be opened (errorText() says why); no session is open then.
    bool open(const std::string& path, std::string header = {});
    // Queues one record (its line end is added) for the open session. False when no session
    // is open or the queue is full: the medium is not keeping up, and the record is lost.
    bool write(std::string record);
    // Ends the open session: what is queued is written and synced, then the file is closed,
    // on the writer's thread. Returns at once.
    void close();
    // Waits until everything queued so far has been written and every ended session's file
    // has been closed.
    void drain();

    // A session is open (on the caller's side: its records are accepted).
    bool isOpen() const { return session_ != nullptr; }
    // The number of the open session, or of the last one; the failure handler names it.
    std::uint64_t session() const { return sessionCount_; }
    const std::string& errorText() const { return error_; }

private:
    struct Session {
        LogFile file;
        std::uint64_t id = 0;
        bool failed = false;
    };
    struct Kept {
        std::uint64_t session;
        Failure failure;
        std::string errorText;
    };
    struct Job {
        enum class Kind { header, record, close } kind;
        std::shared_ptr<Session> session;
        std::string line;
    };

    void push(Job job);
    void run();
    void process(Job& job, std::shared_ptr<Session>& unsynced);
    void syncPending(std::shared_ptr<Session>& unsynced);
    void report(Session& session, Failure failure);

    const std::size_t capacity_;
    FailureHandler onFailure_;
    std::function<void()> wakeOwner_;
    std::vector<Kept> kept_;            // failures for the owner, under mutex_
    std::shared_ptr<Session> session_;  // the caller's side
    std::uint64_t sessionCount_ = 0;
    std::string error_;

    std::mutex mutex_;
    std::condition_variable wake_;     // work queued, or stopping
    std::condition_variable drained_;  // the queue ran empty and the writer is idle
    std::deque<Job> queue_;
    std::size_t queuedRecords_ = 0;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;  // started with the first session
};

}  // namespace vrx
