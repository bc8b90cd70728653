// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/LogFile.h"

#include "base/FileSync.h"
#include "base/LogFormat.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrx {

namespace {

constexpr std::string_view lineEnd = "\r\n";
// Symbolic links followed to a log file not yet there, at most (the system's own limit).
constexpr int maxLinkHops = 40;

// When `path` is a symbolic link, the path it points to (relative to the link's folder).
bool linkTarget(const std::string& path, std::string& target) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
    std::string buffer(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return false;
    buffer.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (buffer.front() == '/' || slash == std::string::npos)
        target = buffer;
    else
        target = path.substr(0, slash + 1) + buffer;
    return true;
}

}  // namespace

LogFile::~LogFile() { closeLogFile(); }

void LogFile::fail(int err) { error_ = std::strerror(err); }

bool LogFile::openLogFile(const std::string& path, bool headerLater, std::string_view header) {
    if (isOpen()) {
        fail(EBUSY);
        return false;
    }
    error_.clear();
    // O_APPEND puts every write at the current end: nothing is ever truncated or rewritten,
    // even if another program appends too. Exclusive creation tells "created here" from
    // "existed" without a window in between. O_NONBLOCK changes nothing for a plain file; a
    // named pipe without a reader then fails the open, and one whose reader stalls fails the
    // record, instead of either holding up the whole program.
    constexpr int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK;
    bool created = false;
    // The file created: `path`, or the file a symbolic link at `path` points to.
    std::string file = path;
    for (int attempt = 0; attempt < 2 + maxLinkHops && fd_ < 0; ++attempt) {
        fd_ = ::open(file.c_str(), flags);
        if (fd_ >= 0 || errno != ENOENT) break;
        fd_ = ::open(file.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (fd_ >= 0)
            created = true;
        else if (errno != EEXIST)
            break;
        // EEXIST: someone created it meanwhile (open it), or it is a symbolic link to a file
        // not yet there, which exclusive creation never follows: create what it points to.
        std::string target;
        if (linkTarget(file, target)) file = std::move(target);
    }
    if (fd_ < 0) {
        fail(errno);
        return false;
    }
    path_ = file;
    needsHeader_ = created;
    tornTail_ = false;
    return headerLater || !created || writeHeader(header);
}

bool LogFile::writeHeader(std::string_view header) {
    needsHeader_ = false;
    if (writeLogRecord(header.empty() ? logHeader : header)) return true;
    // A file that could not even take its header goes again, so that the next attempt
    // creates it with one.
    const std::string why = error_;
    closeLogFile();
    ::unlink(path_.c_str());
    error_ = why;
    return false;
}

bool LogFile::writeAll(std::string_view bytes) {
    // A named pipe whose reader has gone answers with SIGPIPE, which would end the program:
    // hold it back during the write and drop it, so the write just fails with EPIPE.
    sigset_t pipeSignal;
    sigset_t previousMask;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
    struct RestoreMask {
        const sigset_t& mask;
        ~RestoreMask() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{previousMask};
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            if (err == EPIPE) {
                const timespec now{};
                sigtimedwait(&pipeSignal, nullptr, &now);
            }
            fail(err);
            return false;
        }
        if (n == 0) {
            fail(EIO);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool LogFile::writeLogRecord(std::string_view record, bool sync) {
    if (!isOpen()) {
        fail(EBADF);
        return false;
    }
    // One write for the whole line, so a reader never sees a record without its line end
    // unless the disk fills in the middle of it.
    std::string line;
    line.reserve(lineEnd.size() + record.size() + lineEnd.size());
    if (tornTail_) line.append(lineEnd);  // the torn part stays a line of its own
    line.append(record);
    line.append(lineEnd);
    // A log whose file was removed (its folder deleted, say) would swallow every record
    // without an error: that is a failure of the log too.
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && st.st_nlink == 0) {
        fail(ENOENT);
        return false;
    }
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (!writeAll(line)) {
        // A disk that filled in the middle of the line: cut the part written, so the file
        // ends with the last complete record.
        if (end >= 0 && ::ftruncate(fd_, end) != 0) tornTail_ = true;
        return false;
    }
    tornTail_ = false;
    return !sync || syncRecords();
}

bool LogFile::syncRecords() {
    if (!isOpen()) {
        fail(EBADF);
        return false;
    }
    // Put the records on the medium now: a full disk or a removed medium shows here, on the
    // record that meets it, not later when the file is closed. Files that cannot be synced
    // (devices, pipes) answer EINVAL, which is no failure of the record.
    const int err = syncFileData(fd_);
    if (err != 0 && err != EINVAL && err != EROFS) {
        fail(err);
        return false;
    }
    return true;
}

void LogFile::closeLogFile() {
    if (!isOpen()) return;
    ::close(fd_);
    fd_ = -1;
    needsHeader_ = false;
}

}  // namespace vrx
