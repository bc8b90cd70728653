// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// parseMqttUrl over any text: never crashes; either a URL or a reason, never both and never
// neither; a refusal is one line that does not repeat the user part; a URL has a host, a
// port from 1 to 65535 and a prefix without a trailing '/', and written out again it parses
// to itself.
#include "logger/LoggerSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string written(const vrx::logger::MqttUrl& u) {
    std::string text = u.tls ? "mqtts://" : "mqtt://";
    if (!u.user.empty()) text += u.user + "@";
    text += u.host.find(':') != std::string::npos ? "[" + u.host + "]" : u.host;
    text += ":" + std::to_string(u.port) + "/" + u.prefix;
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vrx::logger::MqttUrlResult r = vrx::logger::parseMqttUrl(text);
    if (r.url.has_value() == !r.error.empty()) std::abort();
    if (!r.url) {
        if (r.error.find('\n') != std::string::npos) std::abort();
        // A user part of some length and without blanks (a shorter one, or one with blanks,
        // may stand in the reason's own words). Found in the reason, it must be the reason's
        // own wording: the same text with the user's letters masked is refused in the same
        // words.
        const std::size_t scheme = text.find("://");
        const std::size_t at = text.find('@');
        if (scheme != std::string_view::npos && at != std::string_view::npos && at > scheme + 3) {
            const std::string_view user = text.substr(scheme + 3, at - scheme - 3);
            bool plain = user.size() >= 8;
            for (char c : user) plain = plain && c > ' ' && c < 0x7F && c != '/' && c != ':' && c != '@';
            if (plain && r.error.find(user) != std::string::npos) {
                std::string masked(text);
                for (std::size_t i = scheme + 3; i < at; ++i) masked[i] = 'x';
                if (vrx::logger::parseMqttUrl(masked).error != r.error) std::abort();
            }
        }
        return 0;
    }
    const vrx::logger::MqttUrl& u = *r.url;
    if (u.host.empty() || u.port < 1 || u.port > 65535) std::abort();
    if (!u.prefix.empty() && u.prefix.back() == '/') std::abort();
    const vrx::logger::MqttUrlResult again = vrx::logger::parseMqttUrl(written(u));
    if (!again.url || again.url->tls != u.tls || again.url->user != u.user || again.url->host != u.host ||
        again.url->port != u.port || again.url->prefix != u.prefix)
        std::abort();
    return 0;
}
