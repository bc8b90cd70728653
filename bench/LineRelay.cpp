// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "LineRelay.h"

#include "BenchOut.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace vrx::bench {

namespace {

// Ten bits a byte: start, 8 data, stop.
constexpr std::int64_t byteNs = 10LL * 1'000'000'000LL / 9600;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool makeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

LineRelay::~LineRelay() { stop(); }

bool LineRelay::start(const std::string& meterDevice, std::string& error) {
    char name[256] = {};
    if (openpty(&programMaster_, &programSlave_, name, nullptr, nullptr) != 0 || !makeRaw(programSlave_)) {
        error = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    // The relay keeps the program's slave open itself: with nothing holding it, the master
    // would poll readable (EIO) for ever between the program's opens.
    programPath_ = name;
    meterFd_ = ::open(meterDevice.c_str(), O_RDWR | O_NOCTTY);
    if (meterFd_ < 0 || !makeRaw(meterFd_)) {
        error = meterDevice + ": " + std::strerror(errno);
        return false;
    }
    if (pipe(wake_) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    setNonBlocking(programMaster_);
    setNonBlocking(meterFd_);
    toMeter_.from = programMaster_;
    toMeter_.to = meterFd_;
    toProgram_.from = meterFd_;
    toProgram_.to = programMaster_;
    thread_ = std::thread([this] { loop(); });
    return true;
}

void LineRelay::stop() {
    if (thread_.joinable()) {
        stop_ = true;
        const char c = 0;
        // Refused only by a full pipe, which wakes the relay just as well.
        while (::write(wake_[1], &c, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    for (int* fd : {&programMaster_, &programSlave_, &meterFd_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

std::vector<LineRelay::Delivered> LineRelay::delivered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delivered_;
}

std::vector<double> LineRelay::programWrites() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return programWrites_;
}

void LineRelay::noteByte(char c) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (c == '\r' || (c == '\n' && !crSeen_)) {
        delivered_.push_back({monotonicSeconds(), currentLine_});
        currentLine_.clear();
        crSeen_ = c == '\r';
        return;
    }
    if (c == '\n') {
        // The LF of a CR LF is the line's last byte.
        delivered_.back().at = monotonicSeconds();
        crSeen_ = false;
        return;
    }
    crSeen_ = false;
    if (currentLine_.size() < 4096) currentLine_.push_back(c);
}

void LineRelay::pump(Direction& d, std::int64_t now, std::atomic<std::uint64_t>& count, bool toProgram) {
    if (d.queue.empty() || d.nextNs > now) return;
    // Every byte whose last bit has crossed by now goes out.
    std::size_t n = std::min<std::size_t>(d.queue.size(), static_cast<std::size_t>((now - d.nextNs) / byteNs + 1));
    const ssize_t written = ::write(d.to, d.queue.data(), n);
    if (written <= 0) return;  // the far side is full: try again on the next turn
    n = static_cast<std::size_t>(written);
    if (toProgram)
        for (std::size_t i = 0; i < n; ++i) noteByte(d.queue[i]);
    d.queue.erase(0, n);
    d.nextNs += static_cast<std::int64_t>(n) * byteNs;
    count += n;
}

void LineRelay::loop() {
    char buf[4096];
    while (!stop_) {
        const std::int64_t now = nowNs();
        pump(toMeter_, now, toMeterCount_, false);
        pump(toProgram_, now, toProgramCount_, true);

        std::int64_t waitNs = 200'000'000;
        for (const Direction* d : {&toMeter_, &toProgram_})
            if (!d->queue.empty()) waitNs = std::min(waitNs, std::max<std::int64_t>(0, d->nextNs - nowNs()));
        pollfd fds[3] = {{programMaster_, POLLIN, 0}, {meterFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const timespec ts{static_cast<time_t>(waitNs / 1'000'000'000), static_cast<long>(waitNs % 1'000'000'000)};
        if (ppoll(fds, 3, &ts, nullptr) < 0 && errno != EINTR) break;
        Direction* dirs[2] = {&toMeter_, &toProgram_};
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) continue;
            Direction& d = *dirs[i];
            if (i == 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                programWrites_.push_back(monotonicSeconds());
            }
            // A byte put on an idle line has crossed it one byte time later; on a busy line,
            // one byte time after the byte before it.
            if (d.queue.empty()) d.nextNs = std::max(d.nextNs, nowNs() + byteNs);
            d.queue.append(buf, static_cast<std::size_t>(n));
        }
    }
}

}  // namespace vrx::bench
