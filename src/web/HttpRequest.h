// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The remote view's side of HTTP/1.1: one request head read from the bytes a client sent,
// and its target resolved to what the server answers. Plain functions over bytes, so every
// limit is tested and fuzzed without a socket. The server is read-only: only GET and HEAD
// are understood, and a request with a body is refused.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vrx::web {

// A request head (request line and header fields, up to the empty line) longer than this is
// refused: nothing the dashboard or a scraper sends comes near it.
inline constexpr std::size_t maxRequestHead = 8 * 1024;

struct HttpRequest {
    std::string method;  // "GET" or "HEAD"
    std::string target;  // as sent: path and query
    int minorVersion = 1;
    // Field names in lower case; a repeated field keeps its values joined by ", ".
    std::map<std::string, std::string> headers;
    bool keepAlive = true;

    const std::string* header(std::string_view lowerName) const;
};

struct HttpParse {
    enum class Kind {
        incomplete,  // the head has not ended yet: read more
        complete,    // `request` holds it; `consumed` bytes of the input were its head
        bad,         // refuse with `status` and close
    };
    Kind kind = Kind::incomplete;
    HttpRequest request;
    std::size_t consumed = 0;
    int status = 0;  // for bad: 400, 405, 413, 414, 431 or 505
};

// Reads the head at the start of `bytes`. Bytes past the head (a pipelined request) are left.
HttpParse parseHttpRequest(std::string_view bytes);

// Where a request target leads.
struct Route {
    enum class Kind {
        dashboard,   // "/": every meter
        meterPage,   // "/meter/NAME": one meter, large
        asset,       // "/static/NAME": the dashboard's own files
        chartFile,   // "/javascript/dygraphs/NAME": the system's chart library
        apiMeters,   // "/api/meters"
        apiMeter,    // "/api/meters/NAME"
        apiHistory,  // "/api/meters/NAME/history?from=&to=&points="
        apiEvents,   // "/api/events": Server-Sent Events
        metrics,     // "/metrics"
        notFound,    //
        badRequest,  // a malformed target or query
    };
    Kind kind = Kind::notFound;
    std::string name;  // the meter's (decoded) or the asset's
    // History: seconds since 1970; a negative `from` counts back from `to`. Absent: the
    // defaults (the last hour to now, 1000 points).
    std::optional<double> from;
    std::optional<double> to;
    std::optional<int> points;
};

inline constexpr int maxHistoryPoints = 5000;

Route parseRoute(std::string_view target);

// %XX decoded; false on a malformed escape or a decoded NUL. '+' stays '+' (paths).
bool percentDecode(std::string_view text, std::string& out);

}  // namespace vrx::web
