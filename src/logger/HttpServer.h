// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The remote view's HTTP/1.1 server, in the logger's event loop: QTcpServer (QSslServer with
// TLS) and a request reader of our own, so that every limit is ours: a request head over
// 8 KiB is refused, a client gets 10 s to send its head, at most maxConnections are open, a
// client that does not read its event stream is dropped once a little is queued for it. The
// answers come from RemoteView; live updates go out as Server-Sent Events on /api/events,
// which a browser reconnects by itself. Nothing here blocks: a slow client never holds up
// the meters' polling or their records.

#include "logger/LoggerSettings.h"
#include "logger/RemoteView.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace vrx::logger {

class HttpServer : public QObject {
    Q_OBJECT
public:
    static constexpr int maxConnections = 512;
    static constexpr int headTimeoutMs = 10000;  // from the connection, or the last answer
    static constexpr int keepAliveCommentMs = 15000;
    static constexpr qint64 maxEventBacklog = 256 * 1024;
    static constexpr int coalesceMs = 30;

    explicit HttpServer(RemoteView& view, QObject* parent = nullptr);
    ~HttpServer() override;

    // Listens; false with the reason (the address in use, a certificate that cannot be read).
    // An empty password: no authentication.
    bool start(const HttpListen& listen, std::string password, const std::string& certFile, const std::string& keyFile,
               std::string& error);
    quint16 port() const;

    // The meter's tile is news: every event stream gets it.
    void publishMeter(std::size_t meter);

    std::size_t connectionCount() const { return connections_.size() + streams_.size(); }

private:
    // Keyed by socket: a handler finds its connection again after anything that may have
    // dropped it.
    struct Connection {
        QByteArray in;
        QElapsedTimer since;  // the head's deadline counts from here
        bool events = false;
        bool closing = false;  // the answer is written; close once it has gone
        qint64 lastEventMs = 0;
    };
    void takePending();
    void adopt(QTcpSocket* socket);
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, Connection& c, const web::HttpRequest& request);
    void send(QTcpSocket* socket, Connection& c, const HttpResponse& response, bool head, bool keepAlive);
    void drop(QTcpSocket* socket);
    void sweep();
    void writeEvent(QTcpSocket* socket, Connection& c, const std::string& event);

    RemoteView& view_;
    QTcpServer* server_ = nullptr;
    std::string password_;
    bool tls_ = false;
    std::unordered_map<QTcpSocket*, Connection> connections_;
    // Plain-HTTP event streams, taken from Qt once their answer has begun: the logger only
    // writes to them, so they need no notifier, and a client costs the event loop nothing
    // between events. A send that does not go whole ends the stream (the page reconnects).
    struct Stream {
        int fd = -1;
        qint64 lastEventMs = 0;
    };
    std::vector<Stream> streams_;
    bool sendToStream(Stream& s, const std::string& bytes);
    QTimer sweep_;
    // Events of the meters that come within a short while go out in one write per client.
    QTimer flush_;
    std::string pending_;
    void flushEvents();
    QElapsedTimer clock_;
};

}  // namespace vrx::logger
