// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/SerialGathering.h"

#include <cerrno>
#include <cmath>

#include <sys/ioctl.h>
#include <unistd.h>

namespace vrx {

SerialGathering::SerialGathering(QSerialPort& port, std::function<bool(const QByteArray&)> deliver,
                                 std::function<void()> lost)
    : port_(port), deliver_(std::move(deliver)), lost_(std::move(lost)) {
    clock_.start();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SerialGathering::readGathered);
    connect(&port_, &QSerialPort::readyRead, this, &SerialGathering::onReadyRead);
}

void SerialGathering::opened() {
    reset();
    port_.setReadBufferSize(1);
}

void SerialGathering::reset() {
    timer_.stop();
    gathering_.reset();
    // A byte the port kept unread (or a clear() of its input) leaves it deaf until it is
    // read from: read it, so that it listens again. Whatever it was is being discarded.
    if (port_.isOpen()) (void)port_.readAll();
}

namespace {

double nowMs(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

void armAt(QTimer& timer, double at, double now) { timer.start(static_cast<int>(std::max(0.0, std::ceil(at - now)))); }

}  // namespace

void SerialGathering::onReadyRead() {
    if (gathering_.gathering()) return;  // read when the timer says
    const QByteArray first = port_.peek(1);
    if (first.isEmpty()) return;
    int waiting = 0;
    if (::ioctl(static_cast<int>(port_.handle()), FIONREAD, &waiting) != 0) waiting = 0;
    const double now = nowMs(clock_);
    const double at =
        gathering_.started(now, static_cast<unsigned char>(first[0]),
                           static_cast<std::size_t>(waiting) + static_cast<std::size_t>(port_.bytesAvailable()));
    armAt(timer_, at, now);
}

void SerialGathering::readGathered() {
    if (!port_.isOpen()) {
        reset();
        return;
    }
    // The port's own byte comes first; reading it makes the port listen again.
    QByteArray bytes = port_.readAll();
    const int fd = static_cast<int>(port_.handle());
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, n);
            if (static_cast<std::size_t>(n) < sizeof buffer) break;
            continue;
        }
        // A raw terminal with nothing waiting answers 0 (no minimum, no time-out) or EAGAIN.
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;
        if (errno == EINTR) continue;
        // An error: the other side is gone (a pty's master closed, the adapter pulled out).
        // What was read still goes to the link first. (A device that only ever answers 0 is
        // noticed by the port itself, which listens again from the readAll() above.)
        if (!bytes.isEmpty()) deliver_(bytes);
        reset();
        if (lost_) lost_();
        return;
    }
    const bool complete = deliver_(bytes);
    const double now = nowMs(clock_);
    if (const auto next = gathering_.read(now, static_cast<std::size_t>(bytes.size()), complete))
        armAt(timer_, *next, now);
}

}  // namespace vrx
