// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The logger's remote-view options.
#include "logger/LoggerSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vrx::logger::checkSettings;
using vrx::logger::parseHttpListen;
using vrx::logger::RawSettings;

// Settings with one meter already in place, so that whether checkSettings accepts them depends on
// the options a test passes in.
RawSettings withValues(std::map<std::string, std::string> values) {
    RawSettings raw;
    raw.meters = {{"hut1", "/dev/ttyUSB0"}};
    raw.values = std::move(values);
    return raw;
}

// A port alone binds to loopback, so listening on other interfaces has to be asked for by writing
// an address. IPv6 addresses need brackets, which are not part of the address that comes back.
TEST(HttpListen, PortAloneBindsLoopbackOtherAddressesAreWrittenOut) {
    const struct {
        const char* text;
        const char* address;
        int port;
    } good[] = {
        {"8080", "127.0.0.1", 8080}, {"0.0.0.0:9100", "0.0.0.0", 9100}, {"192.168.1.20:80", "192.168.1.20", 80},
        {"[::]:8080", "::", 8080},   {"[::1]:8080", "::1", 8080},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.text);
        const auto r = parseHttpListen(c.text);
        // Stops here when nothing was parsed, since the lines below read through listen; the
        // parser's own message is printed.
        ASSERT_TRUE(r.listen) << r.error;
        EXPECT_EQ(r.listen->address, c.address);
        EXPECT_EQ(r.listen->port, c.port);
    }
    // Ports 0 and 65536 lie just outside the range. Host names are refused, not resolved, and an
    // address needs its port. Without brackets ::1:80 is refused, as its last colon could belong
    // to the address.
    for (const char* bad : {"", "0", "65536", "localhost:80", "example.org:80", "1.2.3:80", "1.2.3.256:80", "127.0.0.1",
                            "127.0.0.1:", "[::1]", "::1:80", "80a", "[zz]:80"}) {
        SCOPED_TRACE(bad);
        const auto r = parseHttpListen(bad);
        EXPECT_FALSE(r.listen);
        // The message has to name the option, so that a user with several on the command line
        // knows which one to mend.
        EXPECT_NE(r.error.find("--http"), std::string::npos) << r.error;
    }
}

TEST(HttpListen, OptionsGoTogetherAndAloneTheyAreEnoughToRun) {
    // No other output is given, so this also shows that the web view is reason enough to run.
    const auto alone = checkSettings(withValues({{"http", "8080"}}), false);
    ASSERT_TRUE(alone.settings) << alone.error;
    EXPECT_EQ(alone.settings->http->port, 8080);

    const auto all = checkSettings(withValues({{"http", "8080"},
                                               {"http-password-file", "/etc/pw"},
                                               {"http-cert", "/etc/c.pem"},
                                               {"http-key", "/etc/k.pem"}}),
                                   false);
    ASSERT_TRUE(all.settings) << all.error;
    EXPECT_EQ(all.settings->httpPasswordFile, "/etc/pw");
    EXPECT_EQ(all.settings->httpKey, "/etc/k.pem");

    // Each row pairs a set of options with a part of the message expected. The first two include
    // csv, so there is another output and the missing http is what gets reported. The certificate
    // and the key are tried one without the other, both ways round.
    const std::pair<std::map<std::string, std::string>, const char*> bad[] = {
        {{{"csv", "/tmp"}, {"http-password-file", "/etc/pw"}}, "--http-password-file needs --http"},
        {{{"csv", "/tmp"}, {"http-cert", "/c"}}, "--http-cert needs --http"},
        {{{"http", "8080"}, {"http-cert", "/c"}}, "--http-cert and --http-key go together"},
        {{{"http", "8080"}, {"http-key", "/k"}}, "--http-cert and --http-key go together"},
        {{{"http", "host:8080"}}, "not a name"},
    };
    for (const auto& [values, reason] : bad) {
        SCOPED_TRACE(reason);
        const auto r = checkSettings(withValues(values), false);
        EXPECT_FALSE(r.settings);
        // A search and not an equality, so the message may say more around the reason.
        EXPECT_NE(r.error.find(reason), std::string::npos) << r.error;
    }
}

}  // namespace
