// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/BasicAuth.h"
#include "web/HttpRequest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vrx::web::HttpParse;
using vrx::web::parseHttpRequest;
using vrx::web::parseRoute;
using vrx::web::Route;
using Kind = HttpParse::Kind;

// One row of the table below: the bytes handed to the parser, the kind expected back, and the
// status that goes with a refusal. Rows that are not bad carry 0 as the status, and that 0 is not
// compared.
struct HeadCase {
    std::string bytes;
    Kind kind;
    int status;  // for bad
};

// Each row is a call of its own with no state from the row before. The accepted rows fix what is
// tolerated: bare LF line ends, blank lines ahead of the request, a zero Content-Length, and no
// Host in HTTP/1.0. The refused rows fix which status each cause gets, such as 413 for a request
// that announces a body and 400 for a missing Host in HTTP/1.1 or a repeated one.
TEST(HttpRequestHead, CompleteIncompleteAndRefused) {
    // As long as the limit by itself, so any head that contains it is over. It is used once
    // without the closing blank line and once with it: an oversized head has to be refused while
    // it is still arriving, not reported as incomplete, or a caller would go on collecting bytes.
    const std::string big(vrx::web::maxRequestHead, 'a');
    // clang-format off
    const HeadCase cases[] = {
        {"GET / HTTP/1.1\r\nHost: h\r\n\r\n",                          Kind::complete,   0},
        {"HEAD /metrics HTTP/1.1\r\nHost: h\r\n\r\n",                  Kind::complete,   0},
        {"GET / HTTP/1.1\nHost: h\n\n",                                Kind::complete,   0},
        {"\r\n\r\nGET / HTTP/1.1\r\nHost: h\r\n\r\n",                  Kind::complete,   0},
        {"GET / HTTP/1.0\r\n\r\n",                                     Kind::complete,   0},
        {"GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n",     Kind::complete,   0},
        {"GET / HTTP/1.1\r\nHost: h\r\n",                              Kind::incomplete, 0},
        {"",                                                           Kind::incomplete, 0},
        {"GET / HTTP/1.1\r\nHost: h\r\nX: " + big,                     Kind::bad,      431},
        {"GET / HTTP/1.1\r\nHost: h\r\nX: " + big + "\r\n\r\n",        Kind::bad,      431},
        {"GET /" + std::string(3000, 'x') + " HTTP/1.1\r\nHost: h\r\n\r\n", Kind::bad, 414},
        {"POST /api/meters HTTP/1.1\r\nHost: h\r\n\r\n",               Kind::bad,      405},
        {"DELETE / HTTP/1.1\r\nHost: h\r\n\r\n",                       Kind::bad,      405},
        {"GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\n",     Kind::bad,      413},
        {"GET / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n", Kind::bad, 413},
        {"GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 1x\r\n\r\n",    Kind::bad,      400},
        {"GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nContent-Length: 0\r\n\r\n", Kind::bad, 400},
        {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n",               Kind::bad,      400},
        {"GET / HTTP/2.0\r\nHost: h\r\n\r\n",                          Kind::bad,      505},
        {"GET / HTTX/1.1\r\nHost: h\r\n\r\n",                          Kind::bad,      400},
        {"GET / HTTP/1.1\r\n\r\n",                                     Kind::bad,      400},
        {"GET / HTTP/1.1\r\nHost: h\r\n folded\r\n\r\n",               Kind::bad,      400},
        {"GET / HTTP/1.1\r\nHost : h\r\n\r\n",                         Kind::bad,      400},
        {"GET / HTTP/1.1\r\nHost h\r\n\r\n",                           Kind::bad,      400},
        {"GET http://x/ HTTP/1.1\r\nHost: h\r\n\r\n",                  Kind::bad,      400},
        {"GET  / HTTP/1.1\r\nHost: h\r\n\r\n",                         Kind::bad,      400},
        {std::string("GET / HTTP/1.1\r\nHost: h\0\r\n\r\n", 28),       Kind::bad,      400},
        {"GET /a\rb HTTP/1.1\r\nHost: h\r\n\r\n",                      Kind::bad,      400},
        {"G(T / HTTP/1.1\r\nHost: h\r\n\r\n",                          Kind::bad,      400},
    };
    // clang-format on
    for (const HeadCase& c : cases) {
        // Cut to 80 characters, so that a failure in one of the oversized rows does not print the
        // whole head. The empty row is fine too, since substr at position 0 is valid for an empty
        // string.
        SCOPED_TRACE(c.bytes.substr(0, 80));
        const HttpParse p = parseHttpRequest(c.bytes);
        EXPECT_EQ(p.kind, c.kind);
        // The status has a meaning only for a refusal, so the other kinds are judged by kind
        // alone.
        if (c.kind == Kind::bad) {
            EXPECT_EQ(p.status, c.status);
        }
    }
}

// The limit is inclusive and counts the whole head, closing blank line too: a head of exactly
// maxRequestHead bytes is complete, one byte more gets 431.
TEST(HttpRequestHead, AHeadJustUnderTheLimitIsRead) {
    const std::string start = "GET / HTTP/1.1\r\nHost: h\r\nX: ";
    const std::string end = "\r\n\r\n";
    // The filler makes up what the fixed parts leave. They take 28 and 4 bytes, so it is
    // maxRequestHead - 32 long.
    const std::string head = start + std::string(vrx::web::maxRequestHead - start.size() - end.size(), 'a') + end;
    // An assertion that ends the test, because with a wrong sum the two checks below would no
    // longer sit on either side of the limit.
    ASSERT_EQ(head.size(), vrx::web::maxRequestHead);
    EXPECT_EQ(parseHttpRequest(head).kind, Kind::complete);
    const std::string over = start + std::string(vrx::web::maxRequestHead - start.size() - end.size() + 1, 'a') + end;
    EXPECT_EQ(parseHttpRequest(over).status, 431);
}

TEST(HttpRequestHead, FieldsKeepAliveAndPipelining) {
    // Two Accept fields in different case, to be merged into one, and a Connection field that
    // overrides the HTTP/1.1 default.
    const std::string first =
        "GET /metrics?x=1 HTTP/1.1\r\nHost: h\r\nAccept: a\r\naccept: b\r\nConnection: close\r\n\r\n";
    const std::string second = "GET / HTTP/1.1\r\nHost: h\r\n\r\n";
    // Both requests are in one buffer, and only the first may be taken.
    const HttpParse p = parseHttpRequest(first + second);
    ASSERT_EQ(p.kind, Kind::complete);
    // The count a caller needs to drop this request and parse the next from where it ends. Too
    // small and the remains of the first would be read as a new request; too large and the start
    // of the second would be lost.
    EXPECT_EQ(p.consumed, first.size());
    EXPECT_EQ(p.request.method, "GET");
    EXPECT_EQ(p.request.target, "/metrics?x=1");
    // Field names match in any case, and repeated fields come back as one value, joined with a
    // comma and a space in the order they arrived.
    EXPECT_EQ(*p.request.header("accept"), "a, b");
    EXPECT_FALSE(p.request.keepAlive);

    // Without a Connection field the version decides: 1.1 keeps the connection, 1.0 does not. The
    // field is read as a list in any case, and where it names both keep-alive and close, close
    // wins.
    const struct {
        const char* head;
        bool keepAlive;
    } alive[] = {
        {"GET / HTTP/1.1\r\nHost: h\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nHost: h\r\nConnection: Keep-Alive, Close\r\n\r\n", false},
        {"GET / HTTP/1.0\r\n\r\n", false},
        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true},
    };
    for (const auto& c : alive) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(parseHttpRequest(c.head).request.keepAlive, c.keepAlive);
    }
}

TEST(HttpRequestHead, EveryPrefixOfARequestIsIncomplete) {
    // However the bytes arrive, the same request comes out only once it is whole.
    const std::string req = "GET /api/meters HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n";
    // From no bytes up to all but the last. The longest prefix lacks only the final LF, so a CR
    // alone must not count as the end of the head, although a bare LF does.
    for (std::size_t n = 0; n < req.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(parseHttpRequest(std::string_view(req).substr(0, n)).kind, Kind::incomplete);
    }
    EXPECT_EQ(parseHttpRequest(req).kind, Kind::complete);
}

// The name is what the route is expected to carry after percent-decoding, and is empty for kinds
// that have none.
struct RouteCase {
    const char* target;
    Route::Kind kind;
    const char* name;
};

// The path is split at its slashes before it is decoded: a%2Fb is one name holding a slash, while
// a/b is two segments and not found. Paths are matched exactly, so a trailing slash, a doubled one
// or a capital letter leads nowhere. Routing does not judge a decoded name: the encoded
// ../../etc/passwd comes out as an asset of that name, and it is the view's lookup that has to
// turn it down.
TEST(HttpRoute, TargetsLeadWhereTheySay) {
    using K = Route::Kind;
    // clang-format off
    const RouteCase cases[] = {
        {"/",                                    K::dashboard,  ""},
        {"/?refresh=1",                          K::dashboard,  ""},
        {"/meter/hut1",                          K::meterPage,  "hut1"},
        {"/meter/a%2Fb",                         K::meterPage,  "a/b"},
        {"/meter/",                              K::notFound,   ""},
        {"/meter/a/b",                           K::notFound,   ""},
        {"/static/dashboard.js",                 K::asset,      "dashboard.js"},
        {"/static/..%2F..%2Fetc%2Fpasswd",       K::asset,      "../../etc/passwd"},
        {"/javascript/dygraphs/dygraph.min.js",  K::chartFile,     "dygraph.min.js"},
        {"/api/meters",                          K::apiMeters,  ""},
        {"/api/meters/",                         K::notFound,   ""},
        {"/api/meters/tx.2",                     K::apiMeter,   "tx.2"},
        {"/api/meters/tx.2/history",             K::apiHistory, "tx.2"},
        {"/api/events",                          K::apiEvents,  ""},
        {"/metrics",                             K::metrics,    ""},
        {"/metrics/",                            K::notFound,   ""},
        {"/Metrics",                             K::notFound,   ""},
        {"//metrics",                            K::notFound,   ""},
        {"/meter/%zz",                           K::badRequest, ""},
        {"/meter/%00",                           K::badRequest, ""},
        {"/meter/%4",                            K::badRequest, ""},
        {"/a#frag",                              K::badRequest, ""},
        {"/etc/passwd",                          K::notFound,   ""},
    };
    // clang-format on
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.target);
        const Route r = parseRoute(c.target);
        EXPECT_EQ(r.kind, c.kind);
        // With the wrong kind the name would most likely differ as well, so it is compared only
        // when the kind is right and one mistake gives one failure.
        if (c.kind == r.kind) {
            EXPECT_EQ(r.name, c.name);
        }
    }
}

TEST(HttpRoute, HistoryQuery) {
    // A negative from is handed on as it is; the route does not know the present time, so the view
    // has to resolve it. The unknown key _ is ignored, not refused.
    const Route all = parseRoute("/api/meters/a/history?from=-600&to=1797885000.5&points=200&_=7");
    ASSERT_EQ(all.kind, Route::Kind::apiHistory);
    EXPECT_EQ(all.from, -600.0);
    EXPECT_EQ(all.to, 1797885000.5);
    EXPECT_EQ(all.points, 200);
    const Route none = parseRoute("/api/meters/a/history");
    // Absent parameters stay unset, so whoever answers the route can tell them from given ones and
    // choose its own defaults.
    EXPECT_FALSE(none.from || none.to || none.points);

    // One bad parameter spoils the whole request; nothing is clamped or skipped. Points must be a
    // whole number, with 0 and 5001 both refused. Times must be finite: 1e999 is in the list
    // because it is well formed but larger than a double can hold. A leading plus, an empty value
    // and a repeated key are refused too.
    for (const char* q : {"points=0", "points=5001", "points=-1", "points=1.5", "from=abc", "from=", "to=nan", "to=inf",
                          "from=1&from=2", "from=+5", "points=%zz", "from=1e999"}) {
        SCOPED_TRACE(q);
        EXPECT_EQ(parseRoute(std::string("/api/meters/a/history?") + q).kind, Route::Kind::badRequest);
    }
}

// Only the password is compared: the row without a user name passes like the one with it. The
// colon is still required, and the neighbours one character longer and shorter show that the whole
// password must match, not just its beginning.
TEST(BasicAuth, OnlyTheRightPasswordPasses) {
    // "user:s3cret" and its neighbours, in base64.
    const std::pair<const char*, bool> cases[] = {
        {"Basic dXNlcjpzM2NyZXQ=", true},    // user:s3cret
        {"basic dXNlcjpzM2NyZXQ=", true},    // the scheme in any case
        {"Basic OnMzY3JldA==", true},        // :s3cret (no user name)
        {"Basic dXNlcjpzM2NyZXQx", false},   // user:s3cret1
        {"Basic dXNlcjpzM2NyZQ==", false},   // user:s3cre
        {"Basic dXNlcnMzY3JldA==", false},   // users3cret (no colon)
        {"Basic dXNlcjpzM2NyZXQ", false},    // bad padding
        {"Basic dXNlcjpzM2NyZXQ=x", false},  // data after padding
        {"Bearer dXNlcjpzM2NyZXQ=", false}, {"", false},
    };
    for (const auto& [header, ok] : cases) {
        SCOPED_TRACE(header);
        EXPECT_EQ(vrx::web::basicAuthAccepts(header, "s3cret"), ok);
    }
    EXPECT_TRUE(vrx::web::constantTimeEqual("", ""));
    EXPECT_FALSE(vrx::web::constantTimeEqual("a", ""));
    // Lengths count, not just the text up to a NUL: these are 2 bytes and 1 byte, and a comparison
    // in the C string manner would call them equal.
    EXPECT_FALSE(vrx::web::constantTimeEqual(std::string("a\0", 2), "a"));
}

}  // namespace
