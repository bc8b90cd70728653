// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/HttpRequest.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace vrx::web {

namespace {

// A request target longer than this is no link of the dashboard's.
constexpr std::size_t maxTarget = 2048;

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Methods and field names must pass this. A space is no token character, so a field written "Host
// : x" is refused.
bool isToken(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isTokenChar); }

// Changes ASCII letters only, whatever the locale; bytes above 127 stay as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Whether a comma-separated field value holds `token` (case-insensitive).
bool hasToken(std::string_view value, std::string_view token) {
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        // The token is compared as given, so callers pass it in lower case. "Foo, Close" is tried
        // as "foo", then as "close".
        if (lowered(trimmed(value.substr(0, comma))) == token) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

// Starts from a fresh HttpParse, so a refusal carries no half-read request and consumed stays 0.
HttpParse refuse(int status) {
    HttpParse p;
    p.kind = HttpParse::Kind::bad;
    p.status = status;
    return p;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Returns at least one part, which lets callers use front() unchecked: an empty text gives one
// empty part, and "a//b" gives "a", "" and "b". The parts are views into s and must not outlive
// its bytes.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

bool parseNumber(std::string_view text, double& value) {
    if (text.empty() || text.front() == '+') return false;
    // from_chars ignores the locale and skips no leading spaces. The end check refuses trailing
    // text such as "5x", and isfinite refuses "inf" and "nan", which from_chars reads as numbers.
    // A minus sign is allowed, as a negative from needs it.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

bool parseCount(std::string_view text, int& value) {
    // from_chars alone would take a leading minus. A count too large for int comes back as an
    // error in ec, not as a wrapped value.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

Route bad() {
    Route r;
    r.kind = Route::Kind::badRequest;
    return r;
}

// Fills from, to and points of the route and stops at the first bad pair. Slots may be filled by
// then, so the caller must drop the route on false.
bool parseHistoryQuery(std::string_view query, Route& route) {
    if (query.empty()) return true;
    for (std::string_view pair : split(query, '&')) {
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        std::string key, value;
        // Without a '=', eq is npos and the whole pair becomes the key with an empty value: a bare
        // "from" then fails as a number, while an unknown bare key passes. Escapes are checked in
        // unknown keys too.
        if (!percentDecode(pair.substr(0, eq), key)) return false;
        if (eq != std::string_view::npos && !percentDecode(pair.substr(eq + 1), value)) return false;
        if (key == "from" || key == "to") {
            std::optional<double>& slot = key == "from" ? route.from : route.to;
            double v = 0;
            // A slot already filled means the key was repeated; that is refused instead of letting
            // one of the two win.
            if (slot || !parseNumber(value, v)) return false;
            slot = v;
        } else if (key == "points") {
            int n = 0;
            if (route.points || !parseCount(value, n) || n < 1 || n > maxHistoryPoints) return false;
            route.points = n;
        }
        // Other keys (a cache-buster) change nothing.
    }
    return true;
}

}  // namespace

// The lookup is exact, so lowerName must be in lower case, as the keys are. The pointer leads into
// the request's own map and lasts no longer than the field there; nullptr means the field was not
// sent.
const std::string* HttpRequest::header(std::string_view lowerName) const {
    const auto it = headers.find(std::string(lowerName));
    return it == headers.end() ? nullptr : &it->second;
}

// Keeps nothing between calls: after incomplete, the caller passes the same bytes again with more
// behind them. The order of the checks decides which status a request with several faults gets.
HttpParse parseHttpRequest(std::string_view bytes) {
    // Empty lines before a request line are skipped, as HTTP/1.1 asks of a server.
    std::size_t start = 0;
    while (start < bytes.size() && (bytes[start] == '\r' || bytes[start] == '\n')) ++start;
    // The skipped empty lines have a limit of their own, since the head's size is measured from
    // start and leaves them out.
    if (start > maxRequestHead) return refuse(431);

    // The head ends at the first empty line; a bare LF ends a line as CR LF does.
    std::size_t headEnd = std::string_view::npos;
    // Counted from the beginning of bytes, skipped empty lines included, so the caller can drop
    // exactly this many and find the next request.
    std::size_t consumed = 0;
    for (std::size_t i = start; i < bytes.size(); ++i) {
        if (bytes[i] != '\n') continue;
        // In "GET / HTTP/1.0" followed by two LFs, the first LF is at 14, so headEnd is 14 and
        // consumed 16. With CR LF twice, the LF at 15 matches the second test: headEnd is 15 and
        // consumed 18, and the CR at 14 is stripped with its line below.
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            headEnd = i;
            consumed = i + 2;
            break;
        }
        if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') {
            headEnd = i;
            consumed = i + 3;
            break;
        }
    }
    if (headEnd == std::string_view::npos) {
        // A head that never ends must be refused at some point, or the caller would go on
        // collecting bytes for it.
        if (bytes.size() - start > maxRequestHead) return refuse(431);
        return {};
    }
    // The same limit for a head that arrived whole, so the answer does not depend on how the bytes
    // were divided into reads.
    if (consumed - start > maxRequestHead) return refuse(431);

    std::vector<std::string_view> lines = split(bytes.substr(start, headEnd - start), '\n');
    for (std::string_view& line : lines) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A CR, NUL or other control byte inside a line is no HTTP.
        for (char c : line)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return refuse(400);
    }

    HttpParse out;
    HttpRequest& req = out.request;
    const std::vector<std::string_view> parts = split(lines.front(), ' ');
    // Exactly one space may separate the parts: two in a row make an empty fourth part and fail
    // the count.
    if (parts.size() != 3 || !isToken(parts[0])) return refuse(400);
    const std::string_view version = parts[2];
    // The length is tested first so that the indexes up to 7 stay inside the text.
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[6] != '.' || version[5] < '0' ||
        version[5] > '9' || version[7] < '0' || version[7] > '9')
        return refuse(400);
    // A well-formed version of another major number gets 505, a malformed one 400 above.
    if (version[5] != '1') return refuse(505);
    req.minorVersion = version[7] - '0';
    if (parts[1].size() > maxTarget) return refuse(414);
    if (parts[1].empty() || parts[1].front() != '/') return refuse(400);
    if (parts[1].find('\t') != std::string_view::npos) return refuse(400);
    req.method = std::string(parts[0]);
    req.target = std::string(parts[1]);

    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // Folded lines are obsolete and a way to smuggle fields.
        if (line.empty() || line.front() == ' ' || line.front() == '\t') return refuse(400);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return refuse(400);
        const std::string name = lowered(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        // emplace leaves an existing entry alone and returns it, so a repeated field is appended
        // to the first: "Accept: a" and "accept: b" end as "a, b".
        auto [it, fresh] = req.headers.emplace(name, std::string(value));
        if (!fresh) {
            // Two lengths or two hosts are a request smuggling's tools.
            if (name == "content-length" || name == "host") return refuse(400);
            it->second += ", ";
            it->second += value;
        }
    }
    if (req.minorVersion >= 1 && !req.header("host")) return refuse(400);
    if (req.header("transfer-encoding")) return refuse(413);
    if (const std::string* length = req.header("content-length")) {
        if (length->empty() ||
            !std::all_of(length->begin(), length->end(), [](char c) { return c >= '0' && c <= '9'; }))
            return refuse(400);
        // Looks for a digit other than 0 instead of converting, so no length can overflow: "0" and
        // "000" pass, "10" is refused. A request that gets through has no body, and the next one
        // starts right at consumed.
        if (length->find_first_not_of('0') != std::string::npos) return refuse(413);
    }
    // Comes after the body checks, so a POST with a body gets 413 and one without gets 405.
    if (req.method != "GET" && req.method != "HEAD") return refuse(405);

    const std::string* connection = req.header("connection");
    // HTTP/1.1 keeps the connection unless "close" is named; HTTP/1.0 closes it unless
    // "keep-alive" is.
    if (req.minorVersion >= 1)
        req.keepAlive = !(connection && hasToken(*connection, "close"));
    else
        req.keepAlive = connection && hasToken(*connection, "keep-alive");
    out.kind = HttpParse::Kind::complete;
    out.consumed = consumed;
    return out;
}

bool percentDecode(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must be there: "%4" fails, while "%41" gives 4 * 16 + 1 = 65, an 'A'. On
            // failure out keeps what was decoded so far and must not be used.
            if (i + 2 >= text.size()) return false;
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return false;
            c = static_cast<char>(hi * 16 + lo);
            if (c == '\0') return false;
            i += 2;
        }
        out.push_back(c);
    }
    return true;
}

Route parseRoute(std::string_view target) {
    if (target.empty() || target.front() != '/' || target.find('#') != std::string_view::npos) return bad();
    const std::size_t q = target.find('?');
    const std::string_view path = target.substr(0, q);
    const std::string_view query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);

    // Each segment decoded on its own: an escaped '/' is part of a name, never a step.
    std::vector<std::string> segs;
    // A trailing slash leaves an empty last segment, so "/metrics/" has two segments and ends as
    // notFound.
    const std::vector<std::string_view> raw = split(path.substr(1), '/');
    for (std::string_view s : raw) {
        std::string decoded;
        if (!percentDecode(s, decoded)) return bad();
        segs.push_back(std::move(decoded));
    }
    Route r;
    // Compares the segments with a pattern in which an empty word stands for a name, any segment
    // that is not empty. The sizes are compared first, so segs[i] stays in range.
    auto is = [&](std::initializer_list<std::string_view> words) {
        if (segs.size() != words.size()) return false;
        std::size_t i = 0;
        for (std::string_view w : words) {
            if (!w.empty() && segs[i] != w) return false;
            if (w.empty() && segs[i].empty()) return false;  // an empty name
            ++i;
        }
        return true;
    };
    // "/" leaves an empty path after its slash, which split returns as one empty segment.
    if (segs.size() == 1 && segs[0].empty()) {
        r.kind = Route::Kind::dashboard;
    } else if (is({"meter", ""})) {
        r.kind = Route::Kind::meterPage;
        r.name = segs[1];
    } else if (is({"static", ""})) {
        r.kind = Route::Kind::asset;
        r.name = segs[1];
    } else if (is({"javascript", "dygraphs", ""})) {
        r.kind = Route::Kind::chartFile;
        r.name = segs[2];
    } else if (is({"api", "meters"})) {
        r.kind = Route::Kind::apiMeters;
    } else if (is({"api", "meters", ""})) {
        r.kind = Route::Kind::apiMeter;
        r.name = segs[2];
    } else if (is({"api", "meters", "", "history"})) {
        r.kind = Route::Kind::apiHistory;
        r.name = segs[2];
        // Only this route reads its query; the others ignore theirs. bad() returns a new Route, so
        // values already read do not leak into the answer.
        if (!parseHistoryQuery(query, r)) return bad();
    } else if (is({"api", "events"})) {
        r.kind = Route::Kind::apiEvents;
    } else if (is({"metrics"})) {
        r.kind = Route::Kind::metrics;
    }
    return r;
}

}  // namespace vrx::web
