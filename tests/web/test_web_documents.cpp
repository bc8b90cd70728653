// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/Samples.h"
#include "logger/RemoteView.h"
#include "support/TestMeter.h"
#include "web/MeterView.h"
#include "web/MetricsText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using vrx::logger::RemoteView;
using vrx::web::LinkView;
using vrx::web::parseRoute;
using Json = nlohmann::json;

// A whole number of seconds, so that t0 / 1000 in the history queries loses nothing.
constexpr std::int64_t t0 = 1797880000000;  // ms

// A sample as the logger would hand it on, from the 100 W test meter. With features 3 the
// reflected and match readouts exist, with 1 they do not.
vrx::MeterSample sampleAt(std::int64_t utcMs, double fwd, double rfl, std::uint8_t commState = vrx::commData,
                          std::uint16_t features = 3) {
    vrx::MeterState cfg = vrx::test::meter(features);
    cfg.commState = commState;
    // The reading is marked valid only in the data state. A sample made with commNoSensor
    // therefore counts as having no reading, whatever powers are passed.
    return vrx::makeSample({utcMs, vrx::localDateTimeAt(utcMs)}, cfg, {fwd, rfl, commState == vrx::commData});
}

// The match figures follow from the two powers. For 25 W and 1 W the reflection is sqrt(1/25) =
// 0.2, so the VSWR is 1.2/0.8 = 1.5 and the return loss 10 log10(0.04) = -13.98 dB. At 130 W the
// forward power is beyond the sensor's 100 W: it turns to dashes and takes both match figures with
// it, while the reflected power still reads.
TEST(WebReadouts, AsThePanelWritesThem) {
    struct Case {
        double fwd, rfl;
        const char *fwdText, *fwdUnit, *rflText, *rflUnit, *vswr, *rl;
    };
    // A 100 W sensor with a 10 W reflected range.
    // clang-format off
    const Case cases[] = {
        {25,    1,    "25.00", "W",  "1.000", "W",  "1.500", "-13.98"},
        {0.5,   0.045, "500", "mW", "45",   "mW", "1.857", "-10.46"},
        {130,   1,    "- - - - -", "W", "1.000", "W", "- - - - -", "- - - - -"},  // forward over range
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fwd);
        const vrx::MeterSample s = sampleAt(t0, c.fwd, c.rfl);
        const auto f = vrx::web::powerReadout(s, true);
        const auto r = vrx::web::powerReadout(s, false);
        EXPECT_EQ(f.text, c.fwdText);
        EXPECT_EQ(f.unit, c.fwdUnit);
        EXPECT_EQ(r.text, c.rflText);
        EXPECT_EQ(r.unit, c.rflUnit);
        EXPECT_EQ(vrx::web::vswrReadout(s).text, c.vswr);
        EXPECT_EQ(vrx::web::returnLossReadout(s).text, c.rl);
    }
    // A meter without reflected measurement has neither the reflected nor the match readouts.
    const vrx::MeterSample fwdOnly = sampleAt(t0, 25, 3, vrx::commData, 1);
    // Empty and not dashes: dashes stand for a value that cannot be shown now, empty text for one
    // this meter does not have. The 3 W passed above must not show through.
    EXPECT_TRUE(vrx::web::powerReadout(fwdOnly, false).text.empty());
    EXPECT_TRUE(vrx::web::vswrReadout(fwdOnly).text.empty());
}

// Two meters, a at index 0 and b at index 1. GoogleTest builds a fresh fixture for each test, so
// no samples or counters carry over.
struct ViewFixture : ::testing::Test {
    RemoteView view{{"a", "b"}, 3 * 3600};

    // Takes a target through routing and the view as a request would go, with the time given by
    // the test. Errors are held to JSON as well. The checks are EXPECT because an ASSERT cannot be
    // used in a function that returns a value.
    Json get(const std::string& target, int status = 200, std::int64_t nowMs = t0) {
        const auto r = view.answer(parseRoute(target), nowMs);
        EXPECT_EQ(r.status, status) << target;
        EXPECT_EQ(r.contentType, "application/json");
        return Json::parse(r.body);
    }
};

TEST_F(ViewFixture, MetersCarryStateReadingAgeAndCounters) {
    // 400 ms before the time get() asks at, which gives the age of 0.4 s below.
    const auto s = sampleAt(t0 - 400, 25, 1);
    view.onSample(0, s, LinkView::linked);
    view.onRecord(0, s);
    view.view(0).reconnects = 2;
    view.view(0).mqttDropped = 7;
    // The first sample of b returns true; the next, half a second later and in the same state,
    // returns false.
    EXPECT_TRUE(view.onSample(1, sampleAt(t0, 0, 0, vrx::commNoSensor), LinkView::noSensor));
    EXPECT_FALSE(view.onSample(1, sampleAt(t0 + 500, 0, 0, vrx::commNoSensor), LinkView::noSensor));

    const Json j = get("/api/meters");
    ASSERT_EQ(j["meters"].size(), 2u);
    const Json& a = j["meters"][0];
    EXPECT_EQ(a["name"], "a");
    EXPECT_EQ(a["state"], "linked");
    EXPECT_EQ(a["reading"]["forward_w"], 25.0);
    EXPECT_EQ(a["reading"]["forward"]["text"], "25.00");
    EXPECT_DOUBLE_EQ(a["age_s"].get<double>(), 0.4);
    EXPECT_EQ(a["records"], 1);
    EXPECT_EQ(a["reconnects"], 2);
    EXPECT_EQ(a["mqtt_dropped"], 7);
    const Json& b = j["meters"][1];
    EXPECT_EQ(b["state_text"], "No Sensor");
    // No reading is null and not zero watts, so a page cannot mistake a missing sensor for a
    // transmitter that is off.
    EXPECT_TRUE(b["reading"].is_null());
    // The counter was set for a only. Null keeps "no such count" apart from a count of 0.
    EXPECT_TRUE(b["mqtt_dropped"].is_null());

    // A single meter comes as the bare object, without the array around it.
    EXPECT_EQ(get("/api/meters/b")["state"], "no_sensor");
    EXPECT_EQ(get("/api/meters/zz", 404)["error"], "no meter of that name");
}

TEST_F(ViewFixture, HistoryInMinMaxBucketsWithGapsAsNulls) {
    // Two hours at two ticks a second: the store keeps one a second. From 60 to 70 min the
    // sensor is out; the forward power ramps 0..7199 W by the second elsewhere.
    for (std::int64_t ms = 0; ms < 7200 * 1000; ms += 500) {
        // Both ticks of a second get the same value, so it makes no difference which one the store
        // keeps. The power is sec % 100: it climbs from 0 to 99 W and starts again, and so stays
        // within the 100 W range.
        const std::int64_t sec = ms / 1000;
        const bool gap = sec >= 3600 && sec < 4200;
        view.onSample(0, gap ? sampleAt(t0 + ms, 0, 0, vrx::commNoSensor) : sampleAt(t0 + ms, double(sec % 100), 1),
                      gap ? LinkView::noSensor : LinkView::linked);
    }
    // 14400 ticks become 7200 entries. The 600 seconds without a sensor are among them: a gap is
    // stored, not left out.
    EXPECT_EQ(view.store(0).size(), 7200u);
    const std::int64_t now = t0 + 7200 * 1000;

    // From second 3000 to 4800 is 1800 s, and over 30 points that makes buckets of 60 s.
    const Json h = get("/api/meters/a/history?from=" + std::to_string((t0 + 3000 * 1000) / 1000) +
                           "&to=" + std::to_string((t0 + 4800 * 1000) / 1000) + "&points=30",
                       200, now);
    ASSERT_EQ(h["t"].size(), 30u);
    EXPECT_DOUBLE_EQ(h["bucket_s"].get<double>(), 60.0);
    const Json& fwd = h["forward_w"];
    // Buckets 10..19 lie in the gap; the others hold a whole minute of the ramp.
    for (int b = 0; b < 30; ++b) {
        SCOPED_TRACE(b);
        // Bucket b starts at second 3000 + 60 * b, so bucket 10 starts at 3600 and bucket 19 ends
        // at 4200, exactly the gap. No bucket is partly in it.
        const bool gap = b >= 10 && b < 20;
        EXPECT_EQ(fwd["min"][b].is_null(), gap);
        if (!gap) {
            double lo = 1e9, hi = -1e9;
            // The expected values are worked out again from the ramp, with the end of the bucket
            // left out. Bucket 0 covers 3000 to 3059 and gives 0 and 59; bucket 1 covers 3060 to
            // 3119, runs through the restart at 3100 and gives 0 and 99.
            for (int sec = 3000 + 60 * b; sec < 3060 + 60 * b; ++sec) {
                lo = std::min(lo, double(sec % 100));
                hi = std::max(hi, double(sec % 100));
            }
            EXPECT_EQ(fwd["min"][b].get<double>(), lo);
            EXPECT_EQ(fwd["max"][b].get<double>(), hi);
        }
    }

    // The last ten minutes: a bucket per second, never narrower, so no false gaps.
    const Json tenMin = get("/api/meters/a/history?from=-600&points=1000", 200, now);
    // 600 s over 1000 points would be 0.6 s each, narrower than the spacing of the stored samples,
    // and some buckets would be empty. At one second there are 600.
    EXPECT_EQ(tenMin["t"].size(), 600u);
    for (const Json& v : tenMin["forward_w"]["max"]) EXPECT_FALSE(v.is_null());

    // A day at 1000 points is 1000 buckets, however little of it is stored.
    EXPECT_EQ(get("/api/meters/a/history?from=-86400", 200, now)["t"].size(), 1000u);

    get("/api/meters/a/history?from=10&to=5", 400, now);
    get("/api/meters/a/history?to=1e200", 400, now);
    get("/api/meters/a/history?from=-1e12", 400, now);
    get("/api/meters/nope/history", 404, now);
}

TEST_F(ViewFixture, HistoryValuesAreTheStoredFloatsInTheirShortestDigits) {
    // Neither value is exact as a float. Widened to double, the float 0.3 is about 0.300000012, so
    // the comparison below holds only if the reply writes the shortest digits that identify the
    // float.
    view.onSample(0, sampleAt(t0, 0.3, 0.07), LinkView::linked);
    const Json h =
        get("/api/meters/a/history?from=" + std::to_string(t0 / 1000) + "&to=" + std::to_string(t0 / 1000 + 10), 200,
            t0 + 5000);
    EXPECT_EQ(h["forward_w"]["max"][0].get<double>(), 0.3);
    EXPECT_EQ(h["reflected_w"]["min"][0].get<double>(), 0.07);
}

TEST_F(ViewFixture, PagesAssetsAndErrorsLeakNothing) {
    // Chart files are served only once added, under exactly this name. Below, the same name under
    // /static and a similar name under /javascript both give 404.
    view.addChartFile("dygraph.min.js", "/*lib*/");
    const auto page = view.answer(parseRoute("/"), t0);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("/static/dashboard.js"), std::string::npos);
    EXPECT_EQ(view.answer(parseRoute("/meter/b"), t0).status, 200);
    EXPECT_EQ(view.answer(parseRoute("/meter/zz"), t0).status, 404);
    EXPECT_EQ(view.answer(parseRoute("/javascript/dygraphs/dygraph.min.js"), t0).body, "/*lib*/");
    EXPECT_EQ(view.answer(parseRoute("/static/dashboard.css"), t0).contentType, "text/css; charset=utf-8");
    for (const char* target : {"/static/..%2F..%2Fetc%2Fpasswd", "/javascript/dygraphs/dygraph.js", "/etc/passwd",
                               "/static/dygraph.min.js"}) {
        SCOPED_TRACE(target);
        const auto r = view.answer(parseRoute(target), t0);
        EXPECT_EQ(r.status, 404);
        // The same body for each target, whether the route was unknown or the name was not found.
        EXPECT_EQ(r.body, "404 Not Found\n");  // no path, no name, no version
    }
    EXPECT_EQ(view.answer(parseRoute("/meter/%zz"), t0).body, "400 Bad Request\n");
    // The answer only marks itself as an event stream here; no events are read in this test.
    EXPECT_TRUE(view.answer(parseRoute("/api/events"), t0).eventStream);
}

TEST_F(ViewFixture, MetricsGiveEachQuantityOnlyWhereItExists) {
    const auto s = sampleAt(t0 - 1500, 25, 1);
    view.onSample(0, s, LinkView::linked);
    view.onRecord(0, s);
    // Recorded twice but sampled once, so a total of 2 shows that records are counted apart from
    // samples.
    view.onRecord(0, s);
    view.view(0).garbledReplies = 3;
    view.onSample(1, sampleAt(t0, 0, 0, vrx::commNoSensor), LinkView::noSensor);
    const auto r = view.answer(parseRoute("/metrics"), t0);
    EXPECT_EQ(r.contentType, "text/plain; version=0.0.4; charset=utf-8");
    const std::string& text = r.body;
    // Each line is searched with its line end, so that a value of 25 does not match 25.5. The
    // match percentage is the share not reflected: 1 - 1/25 = 96 %. In the link state, 1 is linked
    // and 2 is no sensor.
    for (const char* line :
         {"vrx_forward_watts{meter=\"a\"} 25\n", "vrx_reflected_watts{meter=\"a\"} 1\n", "vrx_vswr{meter=\"a\"} 1.5\n",
          "vrx_match_percent{meter=\"a\"} 96\n", "vrx_link_state{meter=\"a\"} 1\n", "vrx_link_state{meter=\"b\"} 2\n",
          "vrx_records_total{meter=\"a\"} 2\n", "vrx_garbled_replies_total{meter=\"a\"} 3\n",
          "vrx_last_reading_age_seconds{meter=\"a\"} 1.5\n", "vrx_over_range{meter=\"a\"} 0\n",
          "# TYPE vrx_records_total counter\n", "# TYPE vrx_forward_watts gauge\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    // No reading from b, and no MQTT at all: no made-up samples.
    EXPECT_EQ(text.find("vrx_forward_watts{meter=\"b\"}"), std::string::npos);
    EXPECT_EQ(text.find("vrx_last_reading_age_seconds{meter=\"b\"}"), std::string::npos);
    // The brace limits the search to samples, so help or type lines for the metric would not
    // matter.
    EXPECT_EQ(text.find("vrx_mqtt_dropped_total{"), std::string::npos);
    EXPECT_NE(text.find(vrx::web::linkNumberHelp), std::string::npos);
}

}  // namespace
