// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/TcpPort.h"

#include <stdexcept>

namespace vrx {

// Runs one TCP connection at a time on a socket, a single-shot timer and two flags: connecting_
// while an attempt is pending, open_ once it is up. connectTo() sets the first, the socket's
// connected signal swaps it for the second, and close() clears both. A socket error or the timer
// ends an attempt through fail(); an error, a disconnection or a refused write ends an open
// connection through reportLost().
TcpPort::TcpPort(QObject* parent) : QObject(parent) {
    connectTimer_.setSingleShot(true);
    connectTimer_.setInterval(connectTimeoutMs);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        if (connecting_) fail(ConnectFailure::timedOut, {});
    });
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        connectTimer_.stop();
        connecting_ = false;
        open_ = true;
        // One byte a command, every 500 ms: send each at once rather than wait for more.
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket_.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        emit connected();
    });
    connect(&socket_, &QTcpSocket::readyRead, this, &TcpPort::readyRead);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &TcpPort::onError);
    connect(&socket_, &QTcpSocket::disconnected, this, [this] {
        if (open_) reportLost(QStringLiteral("the other side closed the connection"));
    });
}

TcpPort::~TcpPort() {
    // No signal from the socket's teardown reaches a half-destroyed owner.
    socket_.disconnect(this);
    socket_.abort();
}

void TcpPort::connectTo(const PortAddress& address) {
    close();
    address_ = address;
    connecting_ = true;
    connectTimer_.start();
    // The name is looked up on Qt's own thread: nothing here waits for the resolver.
    socket_.connectToHost(QString::fromStdString(address.host), address.port);
}

void TcpPort::close() {
    connectTimer_.stop();
    connecting_ = false;
    open_ = false;
    // Both flags are already false here, so an error or disconnected signal raised by abort()
    // reports nothing.
    socket_.abort();
}

bool TcpPort::isOpen() const { return open_; }

void TcpPort::putString(std::string_view bytes) {
    if (!open_) throw std::runtime_error("Cannot write to the meter: the network connection is not open.");
    // A refused write reaches the owner through lost(), not as an exception; only a port that is
    // not open throws.
    if (socket_.write(bytes.data(), static_cast<qint64>(bytes.size())) < 0) reportLost(socket_.errorString());
}

void TcpPort::flushInBuffer() {
    if (open_) socket_.readAll();
}

void TcpPort::onError(QAbstractSocket::SocketError error) {
    if (connecting_) {
        switch (error) {
            case QAbstractSocket::ConnectionRefusedError: fail(ConnectFailure::refused, {}); return;
            case QAbstractSocket::HostNotFoundError: fail(ConnectFailure::unknownHost, {}); return;
            case QAbstractSocket::SocketTimeoutError: fail(ConnectFailure::timedOut, {}); return;
            default: fail(ConnectFailure::other, socket_.errorString()); return;
        }
    }
    // Errors that come after close(), or after the loss was reported, stop here.
    if (!open_) return;
    if (error == QAbstractSocket::RemoteHostClosedError)
        reportLost(QStringLiteral("the other side closed the connection"));
    else
        reportLost(socket_.errorString());
}

void TcpPort::fail(ConnectFailure failure, const QString& detail) {
    const std::string text = connectFailureText(failure, address_, detail.toStdString());
    // The port is closed before the signal goes out, so a slot of connectFailed already finds it
    // neither connecting nor open.
    close();
    emit connectFailed(failure, QString::fromStdString(text));
}

void TcpPort::reportLost(const QString& reason) {
    if (!open_) return;  // once: the first of the error and the disconnection
    open_ = false;
    emit lost(reason);
}

}  // namespace vrx
