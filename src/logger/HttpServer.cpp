// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/HttpServer.h"

#include "base/MeterSample.h"
#include "web/BasicAuth.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace vrx::logger {

namespace {

// What every answer carries: nothing to sniff, frame or refer; scripts and styles from here only.
constexpr const char* commonHeaders =
    "X-Content-Type-Options: nosniff\r\n"
    "X-Frame-Options: DENY\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Content-Security-Policy: default-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'\r\n";

// Over this much unsent output a connection's further requests wait (the kernel's buffer then
// holds the client back).
constexpr qint64 outputHighWater = 512 * 1024;

// Reads at most 1 MiB. Only the opening is checked: an empty file or one without PEM text still
// returns true, and start() refuses it when no certificate or key comes out of it.
bool readPem(const std::string& path, QByteArray& out, std::string& error, const char* what) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) {
        error = std::string("cannot read the ") + what + " " + path;
        return false;
    }
    out = f.read(1024 * 1024);
    return true;
}

}  // namespace

// sweep_ begins to tick once start() has succeeded; flush_ is started by publishMeter() and fires
// once per batch. clock_ is the time base for lastEventMs on both kinds of event stream.
HttpServer::HttpServer(RemoteView& view, QObject* parent) : QObject(parent), view_(view) {
    clock_.start();
    sweep_.setInterval(1000);
    connect(&sweep_, &QTimer::timeout, this, &HttpServer::sweep);
    flush_.setSingleShot(true);
    flush_.setInterval(coalesceMs);
    flush_.setTimerType(Qt::PreciseTimer);
    connect(&flush_, &QTimer::timeout, this, &HttpServer::flushEvents);
}

// The streams hold plain descriptors that Qt does not know, so they are closed by hand. The
// sockets have no parent and are deleted here. Each is disconnected before abort(), because its
// disconnected signal would call drop() and erase from connections_ while this loop walks it.
HttpServer::~HttpServer() {
    for (const Stream& st : streams_) ::close(st.fd);
    for (auto& [socket, c] : connections_) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

quint16 HttpServer::port() const { return server_ ? server_->serverPort() : 0; }

bool HttpServer::start(const HttpListen& listen, std::string password, const std::string& certFile,
                       const std::string& keyFile, std::string& error) {
    password_ = std::move(password);
    if (!certFile.empty()) {
        if (!QSslSocket::supportsSsl()) {
            error = "--http-cert: this system has no TLS library for Qt";
            return false;
        }
        QByteArray certPem, keyPem;
        if (!readPem(certFile, certPem, error, "certificate") || !readPem(keyFile, keyPem, error, "key")) return false;
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certPem, QSsl::Pem);
        if (chain.isEmpty()) {
            error = "the certificate file " + certFile + " holds no PEM certificate";
            return false;
        }
        // QSslKey must be told the algorithm, so RSA is tried first and EC second. An encrypted
        // key stays null both times, as no passphrase is passed.
        QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem);
        if (key.isNull()) key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
        if (key.isNull()) {
            error = "the key file " + keyFile + " holds no unencrypted PEM RSA or EC key";
            return false;
        }
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificateChain(chain);
        config.setPrivateKey(key);
        // Clients are not asked for a certificate; who may read is settled by the password in
        // answer().
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        auto* ssl = new QSslServer(this);
        ssl->setSslConfiguration(config);
        ssl->setHandshakeTimeout(headTimeoutMs);
        server_ = ssl;
        tls_ = true;
    } else {
        server_ = new QTcpServer(this);
    }
    server_->setMaxPendingConnections(64);
    // This signal comes when a connection is in the pending queue, which with QSslServer is after
    // the TLS handshake.
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, &HttpServer::takePending);
    const QHostAddress address(QString::fromStdString(listen.address));
    if (!server_->listen(address, static_cast<quint16>(listen.port))) {
        // An address with a colon is IPv6 and gets brackets to set it apart from the port, as in
        // [::1]:8080.
        error = "cannot listen on " +
                (listen.address.find(':') != std::string::npos ? "[" + listen.address + "]" : listen.address) + ":" +
                std::to_string(listen.port) + ": " + server_->errorString().toStdString();
        return false;
    }
    sweep_.start();
    return true;
}

void HttpServer::takePending() {
    // Several connections may be queued by the time this slot runs, so the queue is emptied.
    while (server_->hasPendingConnections()) {
        QTcpSocket* socket = server_->nextPendingConnection();
        if (!socket) break;
        if (static_cast<int>(connectionCount()) >= maxConnections) {
            // Full: the newcomer goes at once, the others keep their service.
            socket->abort();
            // This socket was not entered in connections_, so drop() would ignore it and it is
            // deleted here.
            socket->deleteLater();
            continue;
        }
        adopt(socket);
    }
}

// Takes the socket over from the server: with no parent, it is deleted by drop() or the
// destructor. The entry in connections_ has to exist before readFrom() runs, which returns at once
// for a socket it cannot find.
void HttpServer::adopt(QTcpSocket* socket) {
    socket->setParent(nullptr);
    connections_[socket].since.start();
    // Qt's buffer holds no more than a head; beyond it the kernel's holds the client back.
    socket->setReadBufferSize(static_cast<qint64>(web::maxRequestHead) + 1);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
        // Acts once Qt's buffer is empty. A final answer has then left it and the connection can
        // go; a kept one resumes with requests that readFrom() held back.
        const auto it = connections_.find(socket);
        if (it == connections_.end() || socket->bytesToWrite() > 0) return;
        if (it->second.closing)
            drop(socket);
        else if (!it->second.events)
            readFrom(socket);  // requests that waited for the output to go
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        if (socket->state() != QAbstractSocket::ConnectedState) drop(socket);
    });
    // Bytes that came before readyRead was connected may bring no further signal, so they are read
    // now.
    readFrom(socket);
}

// Answers the complete requests in c.in one after another, so a client may send several without
// waiting. The loop ends at an incomplete or bad head, at too much unsent output, or when the
// connection is closing, has become an event stream or is gone.
void HttpServer::readFrom(QTcpSocket* socket) {
    while (true) {
        // Looked up again on each pass, because answer() may have dropped the connection and with
        // it the entry that c referred to.
        const auto it = connections_.find(socket);
        if (it == connections_.end()) return;
        Connection& c = it->second;
        // Past a final answer, and on an event stream (one-way), what the client sends is not read.
        if (c.closing || c.events) {
            socket->readAll();
            return;
        }
        if (socket->bytesToWrite() > outputHighWater) return;
        // c.in may grow to one byte more than maxRequestHead, so a head over the limit shows as
        // such in the buffer. With 100 bytes waiting, room is maxRequestHead - 99.
        const qint64 room = static_cast<qint64>(web::maxRequestHead) + 1 - c.in.size();
        if (room > 0) c.in += socket->read(room);
        const web::HttpParse p = web::parseHttpRequest(std::string_view(c.in.constData(), c.in.size()));
        if (p.kind == web::HttpParse::Kind::incomplete) return;
        if (p.kind == web::HttpParse::Kind::bad) {
            // After a bad head there is no telling where the next request starts, so the rest is
            // thrown away and the connection ends with this answer.
            c.in.clear();
            send(socket, c, errorResponse(p.status), false, false);
            return;
        }
        // Only the parsed request goes; bytes behind it are the start of the next one and stay for
        // the next pass.
        c.in.remove(0, static_cast<qsizetype>(p.consumed));
        // The clock restarts with a complete request, not with each byte, so a head that trickles
        // in still runs into the limit in sweep().
        c.since.restart();
        answer(socket, c, p.request);
    }
}

// May drop the socket and erase c when it hands an event stream over, so the caller must use
// neither afterwards without a new lookup.
void HttpServer::answer(QTcpSocket* socket, Connection& c, const web::HttpRequest& request) {
    const bool head = request.method == "HEAD";
    // The check comes before the route is parsed, so with a password set no path, the event stream
    // included, is answered without it.
    if (!password_.empty()) {
        const std::string* auth = request.header("authorization");
        if (!auth || !web::basicAuthAccepts(*auth, password_)) {
            HttpResponse r = errorResponse(401);
            r.headers.emplace_back("WWW-Authenticate", std::string(web::basicChallenge));
            // Unlike the other error answers, a 401 keeps the connection if the client wants that,
            // so the request can be repeated on it with a password.
            send(socket, c, r, head, request.keepAlive);
            return;
        }
    }
    const web::Route route = web::parseRoute(request.target);
    const HttpResponse r = view_.answer(route, sampleTimeNow().utcMs);
    if (r.eventStream && !head) {
        std::string out = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n";
        out += commonHeaders;
        out += "Connection: keep-alive\r\n\r\n";
        // A restarted logger is asked for again after a second.
        out += "retry: 1000\n\n";
        out += "event: hello\ndata: " + view_.helloJson(sampleTimeNow().utcMs) + "\n\n";
        // An idle plain connection is moved off Qt and served through its bare descriptor. TLS
        // needs Qt to encrypt, and drop() would lose unsent output, so such connections stay in
        // connections_ with events set.
        if (!tls_ && socket->bytesToWrite() == 0 && c.in.isEmpty()) {
            // The descriptor is copied before drop(), while the socket still has one to give.
            Stream st{::dup(static_cast<int>(socket->socketDescriptor())), clock_.elapsed()};
            drop(socket);  // Qt lets go of its descriptor; the connection lives on in ours
            // If the copy or the first send fails, nothing is kept; sendToStream() has then closed
            // the descriptor itself.
            if (st.fd >= 0 && sendToStream(st, out)) streams_.push_back(st);
            return;
        }
        // From here on readFrom() discards what the client sends, and sweep() goes by backlog and
        // silence instead of the request time-out.
        c.events = true;
        writeEvent(socket, c, out);
        return;
    }
    send(socket, c, r, head, request.keepAlive && r.status < 400);
}

void HttpServer::send(QTcpSocket* socket, Connection& c, const HttpResponse& r, bool head, bool keepAlive) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " " +
                     QByteArray::fromStdString(std::string(statusText(r.status))) + "\r\n";
    out += "Content-Type: " + QByteArray::fromStdString(r.contentType) + "\r\n";
    out += "Content-Length: " + QByteArray::number(static_cast<qint64>(r.body.size())) + "\r\n";
    for (const auto& [name, value] : r.headers)
        out += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
    out += commonHeaders;
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    // A HEAD answer still states the full body length above but leaves the body out.
    if (!head) out += QByteArray::fromStdString(r.body);
    // The connection is not dropped here, since abort() would throw away unsent bytes. The flag
    // lets the bytesWritten handler do it when the buffer is empty.
    if (!keepAlive) c.closing = true;
    socket->write(out);
}

// May be called twice for one socket: the second call finds no entry and returns. Signals are cut
// before abort(), so it does not lead back here, and deletion is deferred because this often runs
// inside one of the socket's own signals.
void HttpServer::drop(QTcpSocket* socket) {
    if (connections_.erase(socket) == 0) return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void HttpServer::writeEvent(QTcpSocket* socket, Connection& c, const std::string& event) {
    c.lastEventMs = clock_.elapsed();
    socket->write(event.data(), static_cast<qint64>(event.size()));
    // Out now, while the loop is awake anyway for the meter's tick: a write left to the
    // socket's notifier costs each client a wake-up of its own.
    socket->flush();
}

// On false the descriptor is closed and st.fd is -1, and the caller must take the stream out of
// streams_. A partly sent event ends the stream too, as the next one would follow a torn text.
bool HttpServer::sendToStream(Stream& st, const std::string& bytes) {
    st.lastEventMs = clock_.elapsed();
    // MSG_DONTWAIT keeps a slow client from holding up the event loop. MSG_NOSIGNAL turns a write
    // to a closed peer into an error instead of a SIGPIPE, which by default ends the process.
    const ssize_t n = ::send(st.fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(bytes.size())) return true;
    // Gone, or so far behind that the kernel's buffer is full: either way the stream ends.
    ::close(st.fd);
    st.fd = -1;
    return false;
}

void HttpServer::publishMeter(std::size_t meter) {
    // With nobody on an event stream the JSON is not built at all.
    if (streams_.empty() &&
        std::none_of(connections_.begin(), connections_.end(), [](const auto& c) { return c.second.events; }))
        return;
    pending_ += "event: meter\ndata: " + view_.meterJson(meter, sampleTimeNow().utcMs) + "\n\n";
    // A running timer is not restarted, so the delay counts from the first update of a batch and a
    // steady flow of updates cannot put it off.
    if (!flush_.isActive()) flush_.start();
}

void HttpServer::flushEvents() {
    if (pending_.empty()) return;
    const std::string events = std::move(pending_);
    pending_.clear();
    for (Stream& st : streams_) sendToStream(st, events);
    std::erase_if(streams_, [](const Stream& st) { return st.fd < 0; });
    // The sockets are collected first because drop() erases from connections_, which would break a
    // loop over it. The lookup below skips one that has gone in the meantime.
    std::vector<QTcpSocket*> qtStreams;
    for (auto& [socket, c] : connections_)
        if (c.events) qtStreams.push_back(socket);
    for (QTcpSocket* socket : qtStreams) {
        const auto it = connections_.find(socket);
        if (it == connections_.end()) continue;
        if (socket->bytesToWrite() > maxEventBacklog)
            drop(socket);  // it does not read: its page reconnects and starts afresh if it is still there
        else
            writeEvent(socket, it->second, events);
    }
}

void HttpServer::sweep() {
    const qint64 now = clock_.elapsed();
    std::vector<QTcpSocket*> gone;
    std::vector<QTcpSocket*> quiet;
    // An event stream goes for its backlog. Other connections go by the time since their last
    // complete request, or since adoption: headTimeoutMs with nothing left to send, six times that
    // while an answer is still going out.
    for (auto& [socket, c] : connections_) {
        if (c.events) {
            if (socket->bytesToWrite() > maxEventBacklog)
                gone.push_back(socket);
            else if (now - c.lastEventMs >= keepAliveCommentMs)
                quiet.push_back(socket);
        } else if (socket->bytesToWrite() == 0 ? c.since.elapsed() > headTimeoutMs
                                               : c.since.elapsed() > 6 * headTimeoutMs) {
            // A head that never ends, a kept-alive connection left idle, or an answer the
            // client does not take.
            gone.push_back(socket);
        }
    }
    for (QTcpSocket* s : gone) drop(s);
    // A line that starts with a colon is a comment in the event stream format and raises no event
    // in the browser. Sending it keeps a silent connection in use and brings a dead one to light.
    for (Stream& st : streams_)
        if (now - st.lastEventMs >= keepAliveCommentMs) sendToStream(st, ":\n\n");
    std::erase_if(streams_, [](const Stream& st) { return st.fd < 0; });
    for (QTcpSocket* s : quiet) {
        const auto it = connections_.find(s);
        if (it != connections_.end()) writeEvent(s, it->second, ":\n\n");
    }
}

}  // namespace vrx::logger
