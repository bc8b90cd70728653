// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// TcpPort as the channel's network port, registered as its code is loaded (the module, or
// the objects linked into vrx-logger and the tests).
#include "link/NetworkPort.h"
#include "link/TcpPort.h"

#include <utility>

namespace vrx {
namespace {

class TcpNetworkPort : public NetworkPort {
public:
    explicit TcpNetworkPort(Events events) : events_(std::move(events)) {
        QObject::connect(&port_, &TcpPort::connected, [this] { events_.connected(); });
        QObject::connect(&port_, &TcpPort::connectFailed, [this](ConnectFailure failure, const QString& message) {
            events_.connectFailed(failure, message);
        });
        QObject::connect(&port_, &TcpPort::readyRead, [this] { events_.readyRead(); });
        QObject::connect(&port_, &TcpPort::lost, [this](const QString& reason) { events_.lost(reason); });
    }
    void connectTo(const PortAddress& address) override { port_.connectTo(address); }
    void close() override { port_.close(); }
    bool connecting() const override { return port_.connecting(); }
    QByteArray readAll() override { return port_.readAll(); }
    bool isOpen() const override { return port_.isOpen(); }
    void putString(std::string_view bytes) override { port_.putString(bytes); }
    void flushInBuffer() override { port_.flushInBuffer(); }
    void flushOutBuffer() override { port_.flushOutBuffer(); }

private:
    Events events_;
    TcpPort port_;  // after events_: its signals stop before they go
};

std::unique_ptr<NetworkPort> makeTcpPort(NetworkPort::Events events) {
    return std::make_unique<TcpNetworkPort>(std::move(events));
}

const bool registered = (provideNetworkPorts(&makeTcpPort), true);

}  // namespace
}  // namespace vrx
