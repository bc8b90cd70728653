// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The meter's port over the network (a serial-over-TCP proxy) as a channel uses it. The port
// itself (TcpPort, on Qt Network) comes from the maker registered here: linked into
// vrx-logger and the tests (vrx_tcp_port), and a module (vrxtool-tcp.so, base/Modules.h) that
// the window program loads the first time it opens a network address, so that its start-up
// does not load Qt Network and what that library needs.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "link/LinkInterfaces.h"
#include "link/PortAddress.h"

namespace vrx {

class NetworkPort : public MeterPort {
public:
    // Called as TcpPort signals them (see TcpPort.h).
    struct Events {
        std::function<void()> connected;
        std::function<void(ConnectFailure failure, const QString& message)> connectFailed;
        std::function<void()> readyRead;
        std::function<void(const QString& reason)> lost;
    };

    virtual void connectTo(const PortAddress& address) = 0;
    virtual void close() = 0;
    virtual bool connecting() const = 0;
    virtual QByteArray readAll() = 0;
};

using NetworkPortMaker = std::unique_ptr<NetworkPort> (*)(NetworkPort::Events events);

// Called by the port's own code as it is loaded.
void provideNetworkPorts(NetworkPortMaker maker);

// A new port, loading the module the first time; null, with `error` saying why, when it
// cannot be loaded.
std::unique_ptr<NetworkPort> makeNetworkPort(NetworkPort::Events events, std::string& error);

}  // namespace vrx
