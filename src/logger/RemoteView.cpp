// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/RemoteView.h"

#include "web/MetricsText.h"
#include "web/WebDocuments.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vrx::logger {

namespace {

constexpr int defaultPoints = 1000;
constexpr double defaultSpanSeconds = 3600;
// A longer history than the store holds is no error, but a span beyond this is no request
// of the page's.
constexpr double maxSpanSeconds = 366.0 * 86400;

// The store keeps single precision: a value as the float it was, in its shortest digits
// (-13.9794, not -13.979399681091309).
double asStored(double v) {
    // The cast to float selects the shortest digits that identify the float; reading them back as
    // a double gives the number those digits spell. Should the conversion fail, v is returned
    // unchanged.
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<float>(v));
    double out = v;
    if (ec == std::errc()) std::from_chars(text, end, out);
    return out;
}

HttpResponse json(int status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.contentType = "application/json";
    r.body = std::move(body);
    // Keeps browsers and proxies from answering later requests with old figures.
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

}  // namespace

std::string_view statusText(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 413: return "Content Too Large";
        case 414: return "URI Too Long";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        default: return "Error";
    }
}

HttpResponse errorResponse(int status) {
    HttpResponse r;
    r.status = status;
    r.contentType = "text/plain; charset=utf-8";
    r.body = std::to_string(status) + " " + std::string(statusText(status)) + "\n";
    r.headers.emplace_back("Cache-Control", "no-store");
    // HTTP requires a 405 answer to name the methods that are allowed.
    if (status == 405) r.headers.emplace_back("Allow", "GET, HEAD");
    return r;
}

// The order of the names sets the index by which onSample, onRecord and meterJson address a meter;
// they do not check it, so callers must keep to this range.
RemoteView::RemoteView(const std::vector<std::string>& meterNames, std::size_t historyCapacity) {
    for (const std::string& name : meterNames) {
        meters_.push_back(std::make_unique<Meter>(historyCapacity));
        meters_.back()->view.name = name;
    }
}

bool RemoteView::onSample(std::size_t meter, const MeterSample& sample, web::LinkView link) {
    Meter& m = *meters_[meter];
    // Rounds down before 1970 as well: plain division would put -1 ms in second 0, while (-1 -
    // 999) / 1000 gives -1.
    const std::int64_t second = sample.utcMs >= 0 ? sample.utcMs / 1000 : (sample.utcMs - 999) / 1000;
    // The first sample of a second goes to the store; later ones in the same second only update
    // the link. history relies on this spacing for its narrowest bucket.
    if (second != m.lastStoredSecond) {
        m.lastStoredSecond = second;
        m.store.append(storeSampleFrom(sample));
    }
    const bool changed = m.view.link != link;
    m.view.link = link;
    // True only when the link differs from the last one, so the caller can tell a change from a
    // repeat.
    return changed;
}

void RemoteView::onRecord(std::size_t meter, const MeterSample& sample) {
    Meter& m = *meters_[meter];
    m.view.reading = sample;
    ++m.view.records;
}

void RemoteView::addChartFile(std::string name, std::string body) { chartFiles_[std::move(name)] = std::move(body); }

// Compares the whole name, case included, and returns null when no meter has it. The pointer stays
// owned by meters_.
const RemoteView::Meter* RemoteView::find(const std::string& name) const {
    for (const auto& m : meters_)
        if (m->view.name == name) return m.get();
    return nullptr;
}

std::vector<web::MeterView> RemoteView::views() const {
    std::vector<web::MeterView> out;
    out.reserve(meters_.size());
    for (const auto& m : meters_) out.push_back(m->view);
    return out;
}

std::string RemoteView::metersJson(std::int64_t nowMs) const { return web::metersJson(views(), nowMs); }

std::string RemoteView::meterJson(std::size_t meter, std::int64_t nowMs) const {
    return web::meterJson(meters_[meter]->view, nowMs);
}

std::string RemoteView::helloJson(std::int64_t nowMs) const { return web::metersJson(views(), nowMs, instance_); }

HttpResponse RemoteView::history(const Meter& m, const web::Route& route, std::int64_t nowMs) const {
    // Times are in seconds here and become milliseconds only after the checks below, which are
    // worded so that a NaN fails them too.
    const double to = route.to.value_or(static_cast<double>(nowMs) / 1000.0);
    double from = route.from.value_or(-defaultSpanSeconds);
    // A negative from counts back from to: with to at 1000000, -600 means 999400. The default span
    // works the same way.
    if (from < 0) from = to + from;
    // Beyond the year 5000 a time is no one's, and would not fit the store's milliseconds.
    if (!(to > 0 && to < 1e11) || !(from < to) || to - from > maxSpanSeconds)
        return json(400, web::errorJson("from must lie before to, at most a year apart"));
    // Divides the span below, so a number given by the route must be at least 1.
    const int points = route.points.value_or(defaultPoints);

    // Rounding outwards at both ends keeps a fraction of a millisecond from cutting off a sample
    // at the edge.
    const auto fromMs = static_cast<std::int64_t>(std::floor(from * 1000.0));
    const auto toMs = static_cast<std::int64_t>(std::ceil(to * 1000.0));
    // A bucket is never narrower than the store's second, or it would show gaps between samples.
    const std::int64_t spanMs = toMs - fromMs;
    // Rounded up so that there are never more buckets than points. An hour at 1000 points gives
    // 3600 ms each; a minute would give 60 ms, is raised to 1000 ms and so yields 60 buckets.
    const std::int64_t bucketMs = std::max<std::int64_t>(1000, (spanMs + points - 1) / points);
    // Rounded up as well, so the last bucket may reach past to: 2500 ms in buckets of 1000 ms
    // makes three.
    const std::int64_t buckets = (spanMs + bucketMs - 1) / bucketMs;

    web::History h;
    h.meter = m.view.name;
    h.from = from;
    h.to = to;
    h.bucket = static_cast<double>(bucketMs) / 1000.0;
    constexpr std::pair<const char*, Channel> series[] = {
        {"forward_w", chFwdPower}, {"reflected_w", chRflPower}, {"vswr", chVswr}, {"return_loss_db", chReturnLoss}};
    for (const auto& [key, channel] : series) h.series.push_back({key, {}});
    std::uint64_t first = m.store.lowerBound(fromMs);
    for (std::int64_t b = 0; b < buckets; ++b) {
        const std::int64_t startMs = fromMs + b * bucketMs;
        // The bound that ends this bucket begins the next, so buckets join without overlap and
        // each needs just one new lookup.
        const std::uint64_t last = m.store.lowerBound(startMs + bucketMs);
        h.times.push_back(static_cast<double>(startMs) / 1000.0);
        for (std::size_t s = 0; s < std::size(series); ++s) {
            const RangeExtremes e = m.store.extremes(first, last, series[s].second);
            // A bucket without finite values still gets an empty entry, which keeps each series as
            // long as times.
            if (e.finite > 0)
                h.series[s].minMax.emplace_back(std::make_pair(asStored(e.min), asStored(e.max)));
            else
                h.series[s].minMax.emplace_back(std::nullopt);
        }
        first = last;
    }
    return json(200, web::historyJson(h));
}

HttpResponse RemoteView::answer(const web::Route& route, std::int64_t nowMs) const {
    using Kind = web::Route::Kind;
    switch (route.kind) {
        case Kind::dashboard: {
            const web::Asset page = web::dashboardPage();
            HttpResponse r{200, std::string(page.contentType), std::string(page.body), {{"Cache-Control", "no-cache"}}};
            return r;
        }
        case Kind::meterPage: {
            // The page is the same as the dashboard's; the name is checked only so that an unknown
            // meter gets a 404.
            if (!find(route.name)) return errorResponse(404);
            const web::Asset page = web::dashboardPage();
            return {200, std::string(page.contentType), std::string(page.body), {{"Cache-Control", "no-cache"}}};
        }
        case Kind::asset: {
            if (const auto a = web::dashboardAsset(route.name))
                return {200, std::string(a->contentType), std::string(a->body), {{"Cache-Control", "no-cache"}}};
            return errorResponse(404);
        }
        case Kind::chartFile: {
            const auto file = chartFiles_.find(route.name);
            if (file == chartFiles_.end()) return errorResponse(404);
            // Chart files may be reused for a day without asking again, unlike the page and its
            // assets, which must be revalidated each time.
            return {
                200, std::string(web::contentTypeOf(route.name)), file->second, {{"Cache-Control", "max-age=86400"}}};
        }
        case Kind::apiMeters: return json(200, metersJson(nowMs));
        case Kind::apiMeter: {
            const Meter* m = find(route.name);
            // The API answers errors as JSON, while pages and files get the plain text of
            // errorResponse.
            if (!m) return json(404, web::errorJson("no meter of that name"));
            return json(200, web::meterJson(m->view, nowMs));
        }
        case Kind::apiHistory: {
            const Meter* m = find(route.name);
            if (!m) return json(404, web::errorJson("no meter of that name"));
            return history(*m, route, nowMs);
        }
        case Kind::apiEvents: {
            HttpResponse r{200, "text/event-stream", {}, {{"Cache-Control", "no-store"}}};
            // The body stays empty; this flag tells the sender that the response is a stream.
            r.eventStream = true;
            return r;
        }
        case Kind::metrics:
            return {200,
                    "text/plain; version=0.0.4; charset=utf-8",
                    web::metricsText(views(), nowMs),
                    {{"Cache-Control", "no-store"}}};
        case Kind::badRequest: return errorResponse(400);
        case Kind::notFound: break;
    }
    return errorResponse(404);
}

}  // namespace vrx::logger
