// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A port on 127.0.0.1 that stays this test's for as long as the reservation lives: a socket
// bound to it with SO_REUSEADDR and never listening. Other programs' sockets cannot bind it,
// and the kernel hands it to nobody who asks for a free port, yet a server of this test that
// sets SO_REUSEADDR (mosquitto, ser2net, QTcpServer) may listen on it, and listen on it again
// after a restart. A connection to it while no such server listens is refused.
//
// Asking the kernel for a free port and closing the socket at once would leave the port free
// for any test of another build or program running on this machine meanwhile (CI runs the
// suite on every core), which then meets the wrong server or cannot start its own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace vrx::test {

class PortReservation {
public:
    PortReservation() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return;
        const int on = 1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
            ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        port_ = ntohs(a.sin_port);
    }
    ~PortReservation() {
        if (fd_ >= 0) ::close(fd_);
    }
    PortReservation(const PortReservation&) = delete;
    PortReservation& operator=(const PortReservation&) = delete;

    // 0 when no port could be had.
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace vrx::test
