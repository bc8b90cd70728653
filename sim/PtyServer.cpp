// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PtyServer.h"

#include <string_view>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace vrx {

namespace {

// 9600 baud, 8N1: ten bit times per byte.
constexpr std::int64_t byteNs = 10LL * 1'000'000'000LL / 9600;
// While nothing has the slave open, the master polls readable (hang-up) and reads give EIO
// without end: look again this often instead of spinning on it.
constexpr std::int64_t noClientRecheckNs = 20'000'000;
// The longest the loop sleeps with nothing to do (it is woken for everything else).
constexpr std::int64_t idleNs = 200'000'000;
// Reply bytes held for a client that does not read, at most.
constexpr std::size_t maxBacklog = 1 << 20;

}  // namespace

PtyServer::PtyServer() : PtyServer(Options{}) {}

PtyServer::PtyServer(Options options) : options_(options) {
    epochNs_ = nowNs();
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

PtyServer::~PtyServer() {
    stop();
    closeMaster();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::int64_t PtyServer::nowNs() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t PtyServer::nowMs() const { return (nowNs() - epochNs_) / 1'000'000; }

bool PtyServer::open(std::string& error) {
    if (wakeFd_ < 0) {
        error = std::string("eventfd: ") + std::strerror(errno);
        return false;
    }
    bool ok = false;
    runInLoop([&] { ok = openMaster(error); });
    return ok;
}

bool PtyServer::openMaster(std::string& error) {
    closeMaster();
    termios raw{};
    ::cfmakeraw(&raw);
    ::cfsetispeed(&raw, B9600);
    ::cfsetospeed(&raw, B9600);
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
        error = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    char name[256] = {};
    if (::ttyname_r(slave, name, sizeof name) != 0) {
        error = std::string("ttyname: ") + std::strerror(errno);
        ::close(master);
        ::close(slave);
        return false;
    }
    // The server keeps only the master: with the slave closed here, the master reports a
    // hang-up until the program opens the device, which tells the loop whether anyone listens.
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    master_ = master;
    {
        std::lock_guard<std::mutex> lock(pathMutex_);
        slavePath_ = name;
    }
    setConnected(false);
    return true;
}

void PtyServer::closeMaster() {
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
    {
        std::lock_guard<std::mutex> lock(pathMutex_);
        slavePath_.clear();
    }
    setConnected(false);
}

std::string PtyServer::slavePath() const {
    std::lock_guard<std::mutex> lock(pathMutex_);
    return slavePath_;
}

bool PtyServer::isPlugged() const {
    std::lock_guard<std::mutex> lock(pathMutex_);
    return !slavePath_.empty();
}

void PtyServer::unplug() {
    runInLoop([this] { closeMaster(); });
}

bool PtyServer::replug(std::string& error) {
    bool ok = false;
    runInLoop([&] { ok = openMaster(error); });
    return ok;
}

void PtyServer::setConnected(bool connected) {
    // When the program lets go of the device, the meter forgets the half-received command
    // and the replies meant for it, so the next connection starts clean. Bytes queued
    // while no one listens wait for the next connection.
    if (!connected && connected_.load()) {
        std::lock_guard<std::mutex> lock(simMutex_);
        sim_.reset();
    }
    tx_.clear();
    sentLine_.clear();
    connected_.store(connected);
}

void PtyServer::lineWritten(std::string_view written) {
    std::size_t start = 0;
    for (std::size_t nl; (nl = written.find('\n', start)) != std::string_view::npos; start = nl + 1) {
        sentLine_.append(written.substr(start, nl - start));
        onLineSent_(sentLine_);
        sentLine_.clear();
    }
    sentLine_.append(written.substr(start));
    if (sentLine_.size() > maxSentLine) sentLine_.erase(0, sentLine_.size() - maxSentLine);
}

void PtyServer::watch(int fd, std::function<void(std::string_view)> onData) {
    watchFd_ = fd;
    onWatch_ = std::move(onData);
}

void PtyServer::wake() {
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        // Refused only while the counter is full, when a wake-up is pending anyway.
        while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
}

void PtyServer::requestStop() {
    stop_.store(true);
    wake();
}

void PtyServer::start() {
    if (thread_.joinable()) return;
    stop_.store(false);
    thread_ = std::thread([this] { run(); });
}

void PtyServer::stop() {
    requestStop();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void PtyServer::runInLoop(const std::function<void()>& task) {
    std::unique_lock<std::mutex> lock(taskMutex_);
    if (!loopRunning_ || std::this_thread::get_id() == loopThread_) {
        lock.unlock();
        task();
        return;
    }
    Task t{&task};
    tasks_.push_back(&t);
    wake();
    taskDone_.wait(lock, [&] { return t.done; });
}

void PtyServer::runTasks() {
    std::unique_lock<std::mutex> lock(taskMutex_);
    while (!tasks_.empty()) {
        Task* t = tasks_.front();
        tasks_.erase(tasks_.begin());
        lock.unlock();
        (*t->fn)();
        lock.lock();
        t->done = true;
        taskDone_.notify_all();
    }
}

void PtyServer::run() {
    {
        std::lock_guard<std::mutex> lock(taskMutex_);
        loopRunning_ = true;
        loopThread_ = std::this_thread::get_id();
    }
    loop();
    {
        std::lock_guard<std::mutex> lock(taskMutex_);
        loopRunning_ = false;
    }
    runTasks();  // anyone still waiting gets served
}

void PtyServer::loop() {
    char buf[4096];
    while (!stop_.load()) {
        wakeups_.fetch_add(1, std::memory_order_relaxed);
        runTasks();
        const std::int64_t now = nowNs();
        const std::int64_t nowMsSim = (now - epochNs_) / 1'000'000;

        // Is there anyone on the other side? A hang-up means no one has the slave open.
        if (master_ >= 0) {
            pollfd p{master_, POLLIN, 0};
            const bool hangup = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
            if (hangup == connected_.load()) setConnected(!hangup);
        }

        std::optional<std::int64_t> due;
        {
            std::lock_guard<std::mutex> lock(simMutex_);
            if (connected_.load()) {
                tx_ += sim_.takeDue(nowMsSim);
                // A client that writes but never reads: the line drops what it cannot
                // hold rather than the simulator growing without end.
                if (tx_.size() > maxBacklog) tx_.erase(0, tx_.size() - maxBacklog);
            }
            due = sim_.nextDue();
        }

        // Write what the line may carry by now.
        bool waitWritable = false;
        if (connected_.load() && !tx_.empty()) {
            std::size_t allowed = tx_.size();
            if (options_.pace) {
                if (nextByteNs_ < now - byteNs) nextByteNs_ = now;  // the line was idle: start now, not in the past
                allowed = nextByteNs_ <= now ? static_cast<std::size_t>((now - nextByteNs_) / byteNs + 1) : 0;
                allowed = std::min(allowed, tx_.size());
            }
            if (allowed > 0) {
                const ssize_t n = ::write(master_, tx_.data(), allowed);
                if (n > 0) {
                    if (onLineSent_) lineWritten(std::string_view(tx_.data(), static_cast<std::size_t>(n)));
                    tx_.erase(0, static_cast<std::size_t>(n));
                    nextByteNs_ += n * byteNs;
                } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    waitWritable = true;
                } else if (n < 0 && errno != EINTR) {
                    setConnected(false);
                }
            }
        }

        // How long to sleep: until the next paced byte, the next queued reply, a re-check
        // for a client, or a wake-up from another thread.
        std::int64_t sleepNs = idleNs;
        if (master_ >= 0 && !connected_.load()) sleepNs = noClientRecheckNs;
        if (connected_.load() && !tx_.empty() && !waitWritable)
            sleepNs = std::min(sleepNs, options_.pace ? std::max<std::int64_t>(0, nextByteNs_ - nowNs()) : 0);
        if (connected_.load() && due)
            sleepNs = std::min(sleepNs, std::max<std::int64_t>(0, (*due - nowMsSim) * 1'000'000));

        pollfd fds[3];
        nfds_t nfds = 0;
        fds[nfds++] = {wakeFd_, POLLIN, 0};
        const int masterIndex = (master_ >= 0 && connected_.load()) ? static_cast<int>(nfds) : -1;
        if (masterIndex >= 0) fds[nfds++] = {master_, static_cast<short>(POLLIN | (waitWritable ? POLLOUT : 0)), 0};
        const int watchIndex = watchFd_ >= 0 ? static_cast<int>(nfds) : -1;
        if (watchIndex >= 0) fds[nfds++] = {watchFd_, POLLIN, 0};
        const timespec ts{static_cast<time_t>(sleepNs / 1'000'000'000), static_cast<long>(sleepNs % 1'000'000'000)};
        const int ready = ::ppoll(fds, nfds, &ts, nullptr);
        if (ready <= 0) continue;

        if (fds[0].revents & POLLIN) {
            // Reading resets the counter; with nothing counted (EAGAIN) there is nothing to reset.
            std::uint64_t count = 0;
            while (::read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
            }
        }
        if (masterIndex >= 0 && (fds[masterIndex].revents & POLLIN)) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) {
                std::lock_guard<std::mutex> lock(simMutex_);
                sim_.receive(std::string_view(buf, static_cast<std::size_t>(n)), (nowNs() - epochNs_) / 1'000'000);
            } else if (n < 0 && errno == EIO) {
                setConnected(false);  // the program closed the port
            }
        } else if (masterIndex >= 0 && (fds[masterIndex].revents & (POLLHUP | POLLERR))) {
            setConnected(false);
        }
        if (watchIndex >= 0 && (fds[watchIndex].revents & POLLIN)) {
            const ssize_t n = ::read(watchFd_, buf, sizeof buf);
            if (n > 0 && onWatch_) onWatch_(std::string_view(buf, static_cast<std::size_t>(n)));
        } else if (watchIndex >= 0 && (fds[watchIndex].revents & (POLLHUP | POLLERR | POLLNVAL))) {
            watchFd_ = -1;  // a watched descriptor that can only hang up is given up, not spun on
        }
    }
}

}  // namespace vrx
