// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The logger's remote view as logic: what it knows of each meter (the latest state and
// reading, the counters, a day and more of history in the Monitor's sample store) and the
// answer to every request the server passes on. Nothing here changes a meter, a file or a
// setting. The server (HttpServer) owns the sockets and the event stream.

#include "base/MeterSample.h"
#include "monitor/SampleStore.h"
#include "web/Dashboard.h"
#include "web/HttpRequest.h"
#include "web/MeterView.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vrx::logger {

struct HttpResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool eventStream = false;  // the server keeps the answer open and sends the events
};

// The reason phrase of the statuses the server gives.
std::string_view statusText(int status);
// A short plain error page: the status and its phrase, nothing about the request or the server.
HttpResponse errorResponse(int status);

class RemoteView {
public:
    // The store keeps one sample a second for this long.
    static constexpr std::size_t historySeconds = 25 * 3600;

    explicit RemoteView(const std::vector<std::string>& meterNames, std::size_t historyCapacity = historySeconds);

    std::size_t meterCount() const { return meters_.size(); }
    web::MeterView& view(std::size_t meter) { return meters_[meter]->view; }
    const web::MeterView& view(std::size_t meter) const { return meters_[meter]->view; }
    const SampleStore& store(std::size_t meter) const { return meters_[meter]->store; }

    // Every display tick's sample (the store keeps the first of each second) with the link
    // state to show. True when the state shown changed.
    bool onSample(std::size_t meter, const MeterSample& sample, web::LinkView link);
    // A record: the reading shown and counted.
    void onRecord(std::size_t meter, const MeterSample& sample);

    // The chart library's files as read at start (missing ones are answered 404).
    void addChartFile(std::string name, std::string body);

    HttpResponse answer(const web::Route& route, std::int64_t nowMs) const;

    std::string metersJson(std::int64_t nowMs) const;
    std::string meterJson(std::size_t meter, std::int64_t nowMs) const;
    // Identifies this run of the program to the page, which rebuilds itself on a new one.
    void setInstance(std::string instance) { instance_ = std::move(instance); }
    // The first event of a stream: every meter, with the instance.
    std::string helloJson(std::int64_t nowMs) const;

private:
    struct Meter {
        explicit Meter(std::size_t capacity) : store(capacity) {}
        web::MeterView view;
        SampleStore store;
        std::int64_t lastStoredSecond = -1;
    };
    const Meter* find(const std::string& name) const;
    HttpResponse history(const Meter& m, const web::Route& route, std::int64_t nowMs) const;
    std::vector<web::MeterView> views() const;

    std::vector<std::unique_ptr<Meter>> meters_;
    std::map<std::string, std::string, std::less<>> chartFiles_;
    std::string instance_;
};

}  // namespace vrx::logger
