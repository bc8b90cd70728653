// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A blocking HTTP/1.1 client for the tests, over a plain socket on 127.0.0.1: just enough to
// send a request as given and read the answer to its end. Every read is bounded in time.

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace vrx::web::test {

// A connected socket, or -1.
inline int connectLocal(int port, int receiveTimeoutMs = 5000) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    timeval tv{receiveTimeoutMs / 1000, (receiveTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Everything until the other side closes or the time-out of a read passes.
inline std::string readToEnd(int fd) {
    std::string out;
    char buf[16384];
    while (true) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

struct HttpReply {
    int status = 0;  // 0: no answer
    std::string head;
    std::string body;
};

inline HttpReply parseReply(const std::string& raw) {
    HttpReply r;
    const std::size_t end = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return r;
    r.status = std::atoi(raw.c_str() + 9);
    r.head = raw.substr(0, end);
    r.body = raw.substr(end + 4);
    return r;
}

inline std::string getRequest(const std::string& target, const std::string& extra = {}) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra + "\r\n";
}

inline HttpReply httpGet(int port, const std::string& target, const std::string& extra = {}) {
    const int fd = connectLocal(port);
    if (fd < 0) return {};
    HttpReply r;
    if (sendAll(fd, getRequest(target, extra))) r = parseReply(readToEnd(fd));
    ::close(fd);
    return r;
}

}  // namespace vrx::web::test
