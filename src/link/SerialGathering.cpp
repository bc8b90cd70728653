// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/SerialGathering.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace vrx {

namespace {

double nowMs(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

void armAt(QTimer& timer, double at, double now) { timer.start(static_cast<int>(std::max(0.0, std::ceil(at - now)))); }

// Whether the device has hung up (a USB adapter pulled out): a terminal then answers every
// read with nothing, as one that has nothing waiting does.
bool hungUp(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

SerialGathering::SerialGathering(QSerialPort& port, std::function<bool(const QByteArray&)> deliver,
                                 std::function<void()> lost)
    : port_(port), deliver_(std::move(deliver)), lost_(std::move(lost)), notifier_(QSocketNotifier::Read) {
    clock_.start();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SerialGathering::readGathered);
    connect(&notifier_, &QSocketNotifier::activated, this, &SerialGathering::onReadable);
}

SerialGathering::~SerialGathering() = default;

void SerialGathering::opened() {
    closing();
    port_.setReadBufferSize(1);
    if (port_.bytesAvailable() == 0) port_.ungetChar('\0');
    notifier_.setSocket(port_.handle());
    notifier_.setEnabled(true);
}

void SerialGathering::closing() {
    timer_.stop();
    gathering_.reset();
    pending_.clear();
    notifier_.setSocket(-1);  // also disables it
}

void SerialGathering::discardInput() {
    timer_.stop();
    gathering_.reset();
    pending_.clear();
    if (!notifier_.isValid()) return;
    (void)::tcflush(static_cast<int>(notifier_.socket()), TCIFLUSH);
    notifier_.setEnabled(true);
}

SerialGathering::Read SerialGathering::readAvailable() {
    const int fd = static_cast<int>(notifier_.socket());
    char buffer[4096];
    Read result = Read::none;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            pending_.append(buffer, n);
            result = Read::some;
            if (static_cast<std::size_t>(n) < sizeof buffer) return result;
            continue;
        }
        // A raw terminal with nothing waiting answers 0 (no minimum, no time-out) or EAGAIN;
        // one that has hung up answers 0 too, and says so when polled.
        if (n == 0 && result == Read::none && hungUp(fd)) return Read::failed;
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return result;
        if (errno == EINTR) continue;
        // The other side is gone (a pty's master closed, the adapter pulled out).
        return Read::failed;
    }
}

void SerialGathering::onReadable() {
    notifier_.setEnabled(false);
    const Read read = readAvailable();
    if (read == Read::none) {
        // Woken for bytes that were discarded meanwhile.
        notifier_.setEnabled(true);
        return;
    }
    if (read == Read::failed) {
        pending_.clear();
        if (lost_) lost_();
        return;
    }
    const double now = nowMs(clock_);
    armAt(timer_,
          gathering_.started(now, static_cast<unsigned char>(pending_[0]), static_cast<std::size_t>(pending_.size())),
          now);
}

void SerialGathering::readGathered() {
    if (!notifier_.isValid()) return;
    const Read read = readAvailable();
    const QByteArray bytes = std::exchange(pending_, QByteArray());
    if (read == Read::failed) {
        // What was read still goes to the link first.
        if (!bytes.isEmpty()) deliver_(bytes);
        gathering_.reset();
        if (lost_) lost_();
        return;
    }
    const bool complete = deliver_(bytes);
    const double now = nowMs(clock_);
    if (const auto next = gathering_.read(now, static_cast<std::size_t>(bytes.size()), complete))
        armAt(timer_, *next, now);
    else if (notifier_.isValid())  // the port may have been closed by what the bytes did
        notifier_.setEnabled(true);
}

}  // namespace vrx
