// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A meter behind a serial-over-TCP proxy (ser2net, a serial device server in raw TCP mode):
// the stream carries exactly the bytes of the serial line, so the link runs over it through
// the same MeterPort as over a serial device. Connecting is asynchronous and bounded, so the
// program goes on while a far proxy is slow to answer.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <string_view>

#include "link/LinkInterfaces.h"
#include "link/PortAddress.h"

namespace vrx {

class TcpPort : public QObject, public MeterPort {
    Q_OBJECT
public:
    static constexpr int connectTimeoutMs = 5000;

    explicit TcpPort(QObject* parent = nullptr);
    ~TcpPort() override;

    // Starts connecting (dropping any connection there was); ends in connected() or in
    // connectFailed(), at the latest after connectTimeoutMs.
    void connectTo(const PortAddress& address);
    // Drops the connection or the attempt, without a signal.
    void close();

    bool connecting() const { return connecting_; }
    bool isOpen() const override;
    void putString(std::string_view bytes) override;
    // Received bytes not yet taken are read and dropped.
    void flushInBuffer() override;
    // Bytes handed to the socket go out at once (no delay, no coalescing), so there is
    // nothing left to take back.
    void flushOutBuffer() override {}

    QByteArray readAll() { return socket_.readAll(); }

signals:
    void connected();
    void connectFailed(vrx::ConnectFailure failure, QString message);
    void readyRead();
    // The open connection ended (the proxy closed it, the network failed): emitted once.
    void lost(QString reason);

private:
    void onError(QAbstractSocket::SocketError error);
    void fail(ConnectFailure failure, const QString& detail);
    void reportLost(const QString& reason);

    QTcpSocket socket_;
    QTimer connectTimer_;
    PortAddress address_;
    bool connecting_ = false;
    bool open_ = false;
};

}  // namespace vrx
