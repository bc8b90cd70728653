// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// vrx-logger's remote view end to end: the program as a child process against simulated
// meters, scraped by the real Prometheus server and pressed by clients that misbehave.

#include "HttpClient.h"
#include "logger/LoggerRig.h"
#include "support/PortReservation.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace vrx::logger::test;
using namespace vrx::web::test;
using Json = nlohmann::json;

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The value Prometheus holds now for a query with a single series, or empty.
std::string prometheusValue(int port, const std::string& query) {
    std::string q;
    for (char c : query) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
        q += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : std::string(hex);
    }
    const HttpReply r = httpGet(port, "/api/v1/query?query=" + q);
    if (r.status != 200) return {};
    const Json j = Json::parse(r.body, nullptr, false);
    if (j.is_discarded() || j["data"]["result"].size() != 1) return {};
    return j["data"]["result"][0]["value"][1].get<std::string>();
}

// Prometheus on 127.0.0.1 with its own configuration and storage, scraping `target` each second.
class Prometheus {
public:
    Prometheus(const Rig& rig, const std::string& target, const std::string& extraScrape = {})
        : port_(reserved_.port()) {
        const std::string conf = rig.dir() + "/prometheus.yml";
        writeFile(conf,
                  "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n  evaluation_interval: 1s\n"
                  "scrape_configs:\n  - job_name: vrx\n    static_configs:\n      - targets: ['" +
                      target + "']\n" + extraScrape);
        child_ =
            std::make_unique<Child>(std::vector<std::string>{"/usr/bin/prometheus", "--config.file=" + conf,
                                                             "--storage.tsdb.path=" + rig.dir() + "/tsdb",
                                                             "--web.listen-address=127.0.0.1:" + std::to_string(port_)},
                                    rig.dir() + "/prometheus.out", rig.dir() + "/prometheus.err");
    }
    int port() const { return port_; }

private:
    vrx::test::PortReservation reserved_;
    int port_;
    std::unique_ptr<Child> child_;
};

std::vector<std::string> loggerArgs(Rig& rig, int httpPort) {
    return {"--meter", "a=" + rig.addSim("a", 25, 1), "--meter", "b=" + rig.addSim("b", 50, 2.5),
            "--http",  std::to_string(httpPort)};
}

TEST(WebE2E, PrometheusScrapesTheSimulatorsReading) {
    Rig rig;
    const vrx::test::PortReservation reserved;
    const int port = reserved.port();
    rig.startLogger(loggerArgs(rig, port));
    ASSERT_TRUE(waitFor([&] {
        return httpGet(port, "/metrics").body.find("vrx_forward_watts{meter=\"a\"}") != std::string::npos;
    })) << rig.loggerErr();
    Prometheus prom(rig, "127.0.0.1:" + std::to_string(port));
    std::string a, b;
    ASSERT_TRUE(waitFor(
        [&] {
            a = prometheusValue(prom.port(), "vrx_forward_watts{meter=\"a\"}");
            return !a.empty();
        },
        60000))
        << readFile(rig.dir() + "/prometheus.err");
    EXPECT_EQ(a, "25");
    EXPECT_EQ(prometheusValue(prom.port(), "vrx_reflected_watts{meter=\"b\"}"), "2.5");
    EXPECT_EQ(prometheusValue(prom.port(), "vrx_link_state{meter=\"b\"}"), "1");
    EXPECT_EQ(prometheusValue(prom.port(), "up{job=\"vrx\"}"), "1");
}

TEST(WebE2E, PrometheusScrapesOverTlsWithThePassword) {
    Rig rig;
    const vrx::test::PortReservation reserved;
    const int port = reserved.port();
    const std::string cert = rig.makeCertificate("web");
    writeFile(rig.dir() + "/web.pw", "s3cret\n");
    std::vector<std::string> args = loggerArgs(rig, port);
    args.insert(args.end(), {"--http-cert", cert, "--http-key", rig.dir() + "/web.key", "--http-password-file",
                             rig.dir() + "/web.pw"});
    rig.startLogger(args);
    Prometheus prom(rig, "127.0.0.1:" + std::to_string(port),
                    "    scheme: https\n    tls_config:\n      ca_file: " + cert +
                        "\n    basic_auth:\n      username: scraper\n      password_file: " + rig.dir() + "/web.pw\n");
    std::string a;
    ASSERT_TRUE(waitFor(
        [&] {
            a = prometheusValue(prom.port(), "vrx_forward_watts{meter=\"a\"}");
            return !a.empty();
        },
        60000))
        << rig.loggerErr() << readFile(rig.dir() + "/prometheus.err");
    EXPECT_EQ(a, "25");
    // Plain HTTP to the TLS port gets no answer of ours, and nothing was said of it either.
    EXPECT_EQ(httpGet(port, "/metrics").status, 0);
    EXPECT_EQ(rig.loggerErr().find("s3cret"), std::string::npos);
}

TEST(WebE2E, AWrongOrMissingPasswordIsRefusedAndTheAnswerSaysNothing) {
    Rig rig;
    const vrx::test::PortReservation reserved;
    const int port = reserved.port();
    writeFile(rig.dir() + "/web.pw", "s3cret\r\nsecond line\n");
    std::vector<std::string> args = loggerArgs(rig, port);
    args.insert(args.end(), {"--http-password-file", rig.dir() + "/web.pw"});
    rig.startLogger(args);
    ASSERT_TRUE(waitFor([&] { return httpGet(port, "/metrics").status == 401; })) << rig.loggerErr();
    const HttpReply none = httpGet(port, "/api/meters");
    EXPECT_NE(none.head.find("WWW-Authenticate: Basic realm=\"vrx-logger\""), std::string::npos);
    EXPECT_EQ(none.body, "401 Unauthorized\n");
    // user:wrong, then user:s3cret
    EXPECT_EQ(httpGet(port, "/metrics", "Authorization: Basic dXNlcjp3cm9uZw==\r\n").status, 401);
    EXPECT_EQ(httpGet(port, "/metrics", "Authorization: Basic dXNlcjpzM2NyZXQ=\r\n").status, 200);
}

// The times of the records on standard output (JSON lines), in ms.
std::vector<std::int64_t> recordTimes(const std::string& out) {
    std::vector<std::int64_t> times;
    std::size_t at = 0;
    while ((at = out.find('\n', at)) != std::string::npos) {
        const std::size_t start = out.rfind('\n', at - 1);
        const std::string line = out.substr(start == std::string::npos ? 0 : start + 1, at - start - 1);
        ++at;
        const Json j = Json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.contains("time")) continue;
        int y, mo, d, h, mi, s, ms;
        if (std::sscanf(j["time"].get<std::string>().c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &y, &mo, &d, &h, &mi, &s,
                        &ms) == 7)
            times.push_back(((d * 24 + h) * 60 + mi) * 60000 + s * 1000 + ms);
    }
    return times;
}

TEST(WebE2E, BigRequestsSlowClientsAndManyConnectionsNeverHoldUpTheRecords) {
    Rig rig;
    const vrx::test::PortReservation reserved;
    const int port = reserved.port();
    rig.startLogger({"--meter", "a=" + rig.addSim("a", 25, 1), "--http", std::to_string(port), "--stdout", "jsonl"});
    ASSERT_TRUE(waitFor([&] { return recordTimes(rig.loggerOut()).size() >= 2; })) << rig.loggerErr();

    // A head over 8 KiB: refused at once, with nothing of the request in the answer.
    {
        const int fd = connectLocal(port);
        ASSERT_GE(fd, 0);
        sendAll(fd, "GET /secret-path HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + std::string(9000, 'x') + "\r\n\r\n");
        const HttpReply r = parseReply(readToEnd(fd));
        ::close(fd);
        EXPECT_EQ(r.status, 431);
        EXPECT_EQ(r.body, "431 Request Header Fields Too Large\n");
        EXPECT_EQ(r.head.find("secret"), std::string::npos);
    }

    // 200 connections at once, each with a whole request, answered while slow clients hold
    // on: half a head sent and then nothing, an event stream and a large file never read.
    std::vector<int> slow;
    for (int i = 0; i < 20; ++i) {
        const int fd = connectLocal(port, 30000);
        ASSERT_GE(fd, 0);
        sendAll(fd, "GET /metrics HTTP/1.1\r\nHo");
        slow.push_back(fd);
    }
    for (const char* target : {"/api/events", "/javascript/dygraphs/dygraph.min.js"}) {
        const int fd = connectLocal(port, 30000);
        int small = 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sendAll(fd, "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        slow.push_back(fd);
    }
    const std::size_t recordsBefore = recordTimes(rig.loggerOut()).size();
    std::vector<int> many;
    for (int i = 0; i < 200; ++i) {
        const int fd = connectLocal(port, 20000);
        ASSERT_GE(fd, 0) << i;
        many.push_back(fd);
    }
    for (int fd : many) sendAll(fd, getRequest("/api/meters"));
    int answered = 0;
    for (int fd : many) {
        const HttpReply r = parseReply(readToEnd(fd));
        answered += r.status == 200 && r.body.find("\"name\":\"a\"") != std::string::npos;
        ::close(fd);
    }
    EXPECT_EQ(answered, 200);

    // The records went on meanwhile, one a second with none missing.
    ASSERT_TRUE(waitFor([&] { return recordTimes(rig.loggerOut()).size() >= recordsBefore + 4; }));
    const std::vector<std::int64_t> times = recordTimes(rig.loggerOut());
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_LT(times[i] - times[i - 1], 1600) << i;

    // A head that never ends is given up after its time: the server closes those connections.
    for (std::size_t i = 0; i < 20; ++i) {
        char c;
        EXPECT_EQ(::recv(slow[i], &c, 1, 0), 0) << i;  // the end, within the 30 s read limit
    }
    for (int fd : slow) ::close(fd);
    EXPECT_EQ(httpGet(port, "/metrics").status, 200);
}

// The value of one sample in the /metrics text, or -1.
double metricValue(int port, const std::string& series) {
    const std::string text = httpGet(port, "/metrics").body;
    const std::size_t at = text.find("\n" + series + " ");
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + series.size() + 2);
}

TEST(WebE2E, CountersFollowGarbledRepliesAndAReconnection) {
    Rig rig;
    const vrx::test::PortReservation reserved;
    const int port = reserved.port();
    rig.startLogger({"--meter", "a=" + rig.addSim("a", 25, 1), "--http", std::to_string(port)});
    const std::string linked = "vrx_link_state{meter=\"a\"}";
    ASSERT_TRUE(waitFor([&] { return metricValue(port, linked) == 1; })) << rig.loggerErr();
    EXPECT_EQ(metricValue(port, "vrx_garbled_replies_total{meter=\"a\"}"), 0);

    // Data replies whose values do not convert: counted, and the link goes as with silence.
    rig.simControl("a", "data x,y");
    ASSERT_TRUE(waitFor([&] { return metricValue(port, "vrx_garbled_replies_total{meter=\"a\"}") >= 2; }));
    rig.simControl("a", "data normal");
    ASSERT_TRUE(waitFor([&] { return metricValue(port, "vrx_forward_watts{meter=\"a\"}") == 25; }));

    // The cable out and in again: one reconnection; meanwhile the state says so.
    rig.unplug("a");
    ASSERT_TRUE(waitFor([&] { return metricValue(port, linked) == 3; })) << rig.loggerErr();
    ASSERT_TRUE(rig.replug("a"));
    ASSERT_TRUE(waitFor([&] { return metricValue(port, linked) == 1; })) << rig.loggerErr();
    EXPECT_EQ(metricValue(port, "vrx_reconnects_total{meter=\"a\"}"), 1);
}

}  // namespace
