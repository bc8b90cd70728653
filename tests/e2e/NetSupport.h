// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Network pieces of the end-to-end tests: the real ser2net (Debian's) in raw TCP mode in
// front of the simulator's pseudo-terminal, on 127.0.0.1 at a free port, with a
// configuration file of its own; and the addresses that fail in each way a network meter
// can fail to answer.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/LocalListen.h"
#include "../support/PortReservation.h"
#include "SimHarness.h"

namespace vrx::e2e {

using vrx::test::listeningLocally;

class Ser2net {
public:
    // device: the pseudo-terminal ser2net serves, at a port reserved for it (the same one
    // after a restart).
    explicit Ser2net(const std::string& device) : port_(reservation_.port()), device_(device) {}
    ~Ser2net() { stop(); }
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    std::uint16_t port() const { return port_; }
    QString address() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port_); }

    // Starts it and waits until it listens; false (with the reason in error()) otherwise.
    bool start() {
        const QString config = dir_.filePath(QStringLiteral("ser2net.yaml"));
        {
            std::ofstream out(config.toStdString());
            // Raw TCP (no telnet), the line at the meter's settings; "local": no modem lines
            // on a pseudo-terminal.
            out << "connection: &meter\n"
                   "  accepter: tcp,127.0.0.1,"
                << port_
                << "\n"
                   "  connector: serialdev,"
                << device_
                << ",9600n81,local\n"
                   "  options:\n"
                   "    kickolduser: true\n";
        }
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("/usr/sbin/ser2net"),
                       {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"), config, QStringLiteral("-P"),
                        dir_.filePath(QStringLiteral("ser2net.pid"))});
        if (!process_.waitForStarted(10000)) {
            error_ = "ser2net did not start: " + process_.errorString().toStdString();
            return false;
        }
        if (!waitUntil([&] { return listeningLocally(port_) || process_.state() != QProcess::Running; }, 20000) ||
            process_.state() != QProcess::Running) {
            error_ = "ser2net is not listening: " + process_.readAll().toStdString();
            stop();
            return false;
        }
        return true;
    }
    // Stops it (SIGTERM, then SIGKILL) and waits until the port is free.
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(10000);
        }
        waitUntil([&] { return !listeningLocally(port_); }, 10000);
    }
    bool running() const { return process_.state() == QProcess::Running; }
    const std::string& error() const { return error_; }

private:
    vrx::test::PortReservation reservation_;
    std::uint16_t port_;
    std::string device_;
    QTemporaryDir dir_;
    QProcess process_;
    std::string error_;
};

// A listener whose queue of unaccepted connections is full: a further connection attempt
// gets no answer at all (its SYN is dropped), as from a host that is down.
class UnansweringListener {
public:
    UnansweringListener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 0) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        // Fill the queue; these connections complete and are never accepted.
        for (int i = 0; i < 4; ++i) {
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            (void)::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers_.push_back(s);
        }
    }
    ~UnansweringListener() {
        for (int s : fillers_) ::close(s);
        if (listener_ >= 0) ::close(listener_);
    }
    UnansweringListener(const UnansweringListener&) = delete;
    UnansweringListener& operator=(const UnansweringListener&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::vector<int> fillers_;
};

}  // namespace vrx::e2e
