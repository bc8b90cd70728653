// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The remote view's request reading over any bytes from a client. Never crashes; a head
// still open is waited for only up to its bound (so what is kept for a client stays bounded);
// a refusal carries one of the statuses the server sends; a complete head is only GET or HEAD
// and reads the same with a further request behind it (pipelining). Its target resolves to a
// route whose name holds no NUL and whose history points stay within their limit; the
// decoding of a path escapes every byte back.
#include "web/HttpRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const vrx::web::HttpParse p = vrx::web::parseHttpRequest(bytes);
    using Kind = vrx::web::HttpParse::Kind;
    switch (p.kind) {
        case Kind::incomplete:
            if (size > 2 * vrx::web::maxRequestHead) std::abort();
            return 0;
        case Kind::bad:
            if (p.status != 400 && p.status != 405 && p.status != 413 && p.status != 414 && p.status != 431 &&
                p.status != 505)
                std::abort();
            return 0;
        case Kind::complete: break;
    }
    if (p.consumed == 0 || p.consumed > size) std::abort();
    if (p.request.method != "GET" && p.request.method != "HEAD") std::abort();
    const std::string more = std::string(bytes.substr(0, p.consumed)) + "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    const vrx::web::HttpParse again = vrx::web::parseHttpRequest(more);
    if (again.kind != Kind::complete || again.consumed != p.consumed || again.request.target != p.request.target ||
        again.request.headers != p.request.headers)
        std::abort();

    const vrx::web::Route r = vrx::web::parseRoute(p.request.target);
    if (r.name.find('\0') != std::string::npos) std::abort();
    if (r.points && (*r.points < 1 || *r.points > vrx::web::maxHistoryPoints)) std::abort();

    // Every byte of the target written as %XX decodes back to the target.
    std::string escaped;
    for (unsigned char c : p.request.target) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        escaped += hex;
    }
    std::string decoded;
    const bool hasNul = p.request.target.find('\0') != std::string::npos;
    if (vrx::web::percentDecode(escaped, decoded) == hasNul || (!hasNul && decoded != p.request.target)) std::abort();
    return 0;
}
