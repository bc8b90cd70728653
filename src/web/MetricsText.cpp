// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/MetricsText.h"

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <cmath>

namespace vrx::web {

namespace {

// Turns the meters' views into the text of one scrape. Each call fills a registry of its own and
// serializes it, so no state passes from one call to the next. The first loop goes by quantity
// through the table below, the second by meter through link state, over range, age and counters.
// Readings and over range appear only while a meter is linked; the age of its last reading goes on
// in a gap.
struct Quantity {
    const char* name;
    const char* help;
    double MeterSample::*value;
};
// A further double of MeterSample needs only a row here: the member pointer tells the one loop in
// metricsText which field to read.
constexpr Quantity quantities[] = {
    {"vrx_forward_watts", "Forward power of the last reading, W.", &MeterSample::fwdPower},
    {"vrx_reflected_watts", "Reflected power of the last reading, W.", &MeterSample::rflPower},
    {"vrx_forward_dbm", "Forward power of the last reading, dBm.", &MeterSample::fwdDbm},
    {"vrx_reflected_dbm", "Reflected power of the last reading, dBm.", &MeterSample::rflDbm},
    {"vrx_vswr", "Voltage standing wave ratio of the last reading.", &MeterSample::vswr},
    {"vrx_return_loss_db", "Return loss of the last reading, dB (zero or negative).", &MeterSample::returnLoss},
    {"vrx_match_percent", "Match efficiency of the last reading, %.", &MeterSample::matchEff},
    {"vrx_rho", "Reflection coefficient of the last reading.", &MeterSample::rho},
};

}  // namespace

std::string metricsText(const std::vector<MeterView>& meters, std::int64_t nowMs) {
    prometheus::Registry registry;
    for (const Quantity& q : quantities) {
        auto& family = prometheus::BuildGauge().Name(q.name).Help(q.help).Register(registry);
        for (const MeterView& m : meters) {
            // A reading is current only while the link delivers them; the age says how old.
            if (!m.reading || m.link != LinkView::linked) continue;
            const double v = (*m.reading).*(q.value);
            // Drops NaN and both infinities. With an infinite VSWR and 50 W forward, the meter has
            // no vrx_vswr sample but still has its vrx_forward_watts.
            if (std::isfinite(v)) family.Add({{"meter", m.name}}).Set(v);
        }
    }
    auto& overRange = prometheus::BuildGauge()
                          .Name("vrx_over_range")
                          .Help("1 while the last reading is over range (Overrange on the panel), else 0.")
                          .Register(registry);
    auto& link = prometheus::BuildGauge().Name("vrx_link_state").Help(linkNumberHelp).Register(registry);
    auto& age = prometheus::BuildGauge()
                    .Name("vrx_last_reading_age_seconds")
                    .Help("Seconds since the meter's last reading.")
                    .Register(registry);
    auto& records =
        prometheus::BuildCounter().Name("vrx_records_total").Help("Records made since the start.").Register(registry);
    auto& dropped = prometheus::BuildCounter()
                        .Name("vrx_mqtt_dropped_total")
                        .Help("Readings dropped because the MQTT broker did not take them in time.")
                        .Register(registry);
    auto& reconnects = prometheus::BuildCounter()
                           .Name("vrx_reconnects_total")
                           .Help("Times the meter's port was opened again after a loss.")
                           .Register(registry);
    auto& garbled = prometheus::BuildCounter()
                        .Name("vrx_garbled_replies_total")
                        .Help("Data replies from the meter whose values did not convert.")
                        .Register(registry);
    for (const MeterView& m : meters) {
        // The name is the only label, so names must differ: the library gives back the existing
        // series for labels it has seen, and two meters of one name would overwrite each other's
        // gauges and add up their counters.
        const prometheus::Labels labels{{"meter", m.name}};
        link.Add(labels).Set(linkNumber(m.link));
        if (m.reading) {
            if (m.link == LinkView::linked)
                overRange.Add(labels).Set(m.reading->fwdAboveFullScale || m.reading->rflOverRange ? 1 : 0);
            // A clock set back must not give a negative age: 12500 less 10000 ms is 2.5 s, but
            // 9000 less 10000 ms is held at 0.
            age.Add(labels).Set(static_cast<double>(std::max<std::int64_t>(0, nowMs - m.reading->utcMs)) / 1000.0);
        }
        // A Prometheus counter can only go up. It starts at 0 in this call's registry, so a single
        // increment by the total sets it.
        records.Add(labels).Increment(static_cast<double>(m.records));
        reconnects.Add(labels).Increment(static_cast<double>(m.reconnects));
        garbled.Add(labels).Increment(static_cast<double>(m.garbledReplies));
        // Without a broker there is no sample, which differs from a broker that dropped nothing
        // and shows 0.
        if (m.mqttDropped) dropped.Add(labels).Increment(static_cast<double>(*m.mqttDropped));
    }
    return prometheus::TextSerializer().Serialize(registry.Collect());
}

}  // namespace vrx::web
