// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/MqttPublisher.h"

#include "logger/LoggedMeter.h"
#include "logger/ReadingMessages.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vrx::logger {

namespace {

// Messages handed to libmosquitto and not yet acknowledged, per meter: within its own limit
// of 20 in flight, so it queues nothing of its own.
constexpr std::size_t handOverWindow = 10;
constexpr int keepAliveSeconds = 30;
// How long without a connection before it is said, and the network loop started afresh.
constexpr int watchdogMs = 10000;
// A discovery configuration larger than this is no logger's: not even read.
constexpr int maxDiscoveryPayload = 64 * 1024;

}  // namespace

MqttPublisher::Library::Library() { mosquitto_lib_init(); }
MqttPublisher::Library::~Library() { mosquitto_lib_cleanup(); }

MqttPublisher::MqttPublisher(const MqttOptions& options, std::string meter, QObject* parent)
    : QObject(parent), options_(options), meter_(std::move(meter)), outbox_(options.queue, handOverWindow) {
    for (const std::string& name : options_.sweepMeters)
        for (DiscoveryMessage& m : discoveryMessages(options_.url.prefix, name, {{}, options_.intervalStatistics, {}}))
            currentDiscovery_.insert(std::move(m.topic));
}

MqttPublisher::~MqttPublisher() {
    if (client_) {
        if (loopRunning_) {
            mosquitto_disconnect(client_);
            mosquitto_loop_stop(client_, true);
        }
        mosquitto_destroy(client_);
    }
}

void MqttPublisher::say(const std::string& text) { reportError("meter " + meter_ + ": MQTT: " + text); }

bool MqttPublisher::start(std::string& error) {
    const std::string id = "vrx-logger:" + options_.url.prefix + "/" + meter_;
    client_ = mosquitto_new(id.c_str(), true, this);
    if (!client_) {
        error = "cannot create an MQTT client";
        return false;
    }
    mosquitto_connect_callback_set(client_, &MqttPublisher::onConnect);
    mosquitto_disconnect_callback_set(client_, &MqttPublisher::onDisconnect);
    mosquitto_publish_callback_set(client_, &MqttPublisher::onPublish);
    mosquitto_log_callback_set(client_, &MqttPublisher::onLog);
    mosquitto_message_callback_set(client_, &MqttPublisher::onMessage);
    mosquitto_reconnect_delay_set(client_, 1, 4, true);

    const std::string willTopic = stateTopic(options_.url.prefix, meter_);
    int rc = mosquitto_will_set(client_, willTopic.c_str(), static_cast<int>(offlineWord.size()), offlineWord.data(), 1,
                                true);
    if (rc == MOSQ_ERR_SUCCESS && !options_.url.user.empty())
        rc = mosquitto_username_pw_set(client_, options_.url.user.c_str(),
                                       options_.password.empty() ? nullptr : options_.password.c_str());
    if (rc == MOSQ_ERR_SUCCESS && options_.url.tls) {
        if (options_.caFile.empty()) {
            rc = mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            if (rc == MOSQ_ERR_SUCCESS)
                rc = mosquitto_tls_set(client_, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr);
        } else {
            rc = mosquitto_tls_set(client_, options_.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        error = std::string("cannot set up the MQTT client: ") + mosquitto_strerror(rc);
        return false;
    }
    outbox_.setLatest({willTopic, state_, true});

    // A broker that is not there yet is no failure: the loop keeps trying.
    rc = mosquitto_connect_async(client_, options_.url.host.c_str(), options_.url.port, keepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        lastConnectError_ = rc;
        std::string why =
            rc == MOSQ_ERR_ERRNO ? std::string(std::strerror(errno)) : std::string(mosquitto_strerror(rc));
        {
            // A TLS failure says what failed only in libmosquitto's log (written on this
            // thread during the call).
            std::lock_guard<std::mutex> lock(logMutex_);
            if (rc == MOSQ_ERR_TLS && !lastLog_.empty()) why = lastLog_;
        }
        say("no connection to the broker " + options_.url.host + ":" + std::to_string(options_.url.port) + " (" + why +
            "); trying again");
        lostReported_ = true;
    }
    rc = mosquitto_loop_start(client_);
    if (rc != MOSQ_ERR_SUCCESS) {
        error = std::string("cannot start the MQTT network loop: ") + mosquitto_strerror(rc);
        return false;
    }
    loopRunning_ = true;
    watchdog_.setInterval(watchdogMs);
    connect(&watchdog_, &QTimer::timeout, this, &MqttPublisher::checkConnection);
    watchdog_.start();
    return true;
}

void MqttPublisher::checkConnection() {
    if (outbox_.isConnected() || !loopRunning_) return;
    if (!lostReported_) reportNoConnection();
    // libmosquitto's loop ends for good on some failures (TLS among them): start it afresh,
    // so that a broker mended meanwhile is found again.
    mosquitto_loop_stop(client_, true);
    mosquitto_reconnect_async(client_);  // no loop runs now: nothing to race with
    if (mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS) {
        loopRunning_ = false;
        say("cannot start the MQTT network loop again; publishing has stopped");
    }
}

void MqttPublisher::onLog(mosquitto*, void* self, int level, const char* text) {
    if (!(level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING)) || !text) return;
    auto* p = static_cast<MqttPublisher*>(self);
    std::lock_guard<std::mutex> lock(p->logMutex_);
    p->lastLog_ = text;
}

// The callbacks run on libmosquitto's thread: carry them over to ours.
void MqttPublisher::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    // Only what the broker kept: a configuration published while we listen is no leftover.
    if (!message->retain || message->payloadlen <= 0 || message->payloadlen > maxDiscoveryPayload) return;
    auto* p = static_cast<MqttPublisher*>(self);
    std::string topic = message->topic;
    std::string payload(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen));
    QMetaObject::invokeMethod(
        p, [p, topic = std::move(topic), payload = std::move(payload)] { p->retainedConfigHere(topic, payload); },
        Qt::QueuedConnection);
}

void MqttPublisher::onConnect(mosquitto*, void* self, int rc) {
    auto* p = static_cast<MqttPublisher*>(self);
    QMetaObject::invokeMethod(
        p, [p, rc] { p->connectedHere(rc); }, Qt::QueuedConnection);
}
void MqttPublisher::onDisconnect(mosquitto*, void* self, int rc) {
    auto* p = static_cast<MqttPublisher*>(self);
    QMetaObject::invokeMethod(
        p, [p, rc] { p->disconnectedHere(rc); }, Qt::QueuedConnection);
}
void MqttPublisher::onPublish(mosquitto*, void* self, int mid) {
    auto* p = static_cast<MqttPublisher*>(self);
    QMetaObject::invokeMethod(
        p,
        [p, mid] {
            p->readingsInFlight_.erase(mid);
            p->outbox_.acknowledged();
            p->pump();
        },
        Qt::QueuedConnection);
}

void MqttPublisher::connectedHere(int rc) {
    if (rc != 0) {
        // Refused (bad user or password, not authorised): libmosquitto tries again.
        if (rc != lastConnectError_)
            say(std::string("the broker refused the connection: ") + mosquitto_connack_string(rc));
        lastConnectError_ = rc;
        return;
    }
    if (lostReported_) say("connected to the broker again");
    lostReported_ = false;
    lastConnectError_ = 0;
    everConnected_ = true;
    outbox_.connected();
    // The broker may have sent our will meanwhile: the state goes again on every connection.
    outbox_.setLatest({stateTopic(options_.url.prefix, meter_), state_, true});
    if (options_.haDiscovery) {
        publishDiscovery();
        // The dropped-count entity has a value from the start, not only after a first drop.
        droppedSent_ = outbox_.dropped();
        outbox_.setLatest({droppedTopic(options_.url.prefix, meter_), std::to_string(droppedSent_), true});
        if (!options_.sweepMeters.empty()) {
            const std::string filter(discoverySubscription);
            const int subscribed = mosquitto_subscribe(client_, nullptr, filter.c_str(), 1);
            if (subscribed != MOSQ_ERR_SUCCESS)
                say(std::string("cannot look for discovery configurations to remove: ") +
                    mosquitto_strerror(subscribed));
        }
    }
    reportDrops();
    dropsWarned_ = false;
    pump();
}

void MqttPublisher::publishDiscovery() {
    const DiscoveryOptions o{VRX_VERSION, options_.intervalStatistics, decimals_};
    for (DiscoveryMessage& m : discoveryMessages(options_.url.prefix, meter_, o))
        outbox_.setLatest({std::move(m.topic), std::move(m.payload), true});
}

void MqttPublisher::setWattDecimals(const WattDecimals& decimals) {
    if (decimals == decimals_) return;
    decimals_ = decimals;
    if (!options_.haDiscovery || !outbox_.isConnected()) return;  // the connection sends them
    publishDiscovery();
    pump();
}

void MqttPublisher::retainedConfigHere(const std::string& topic, const std::string& payload) {
    if (!isStaleDiscovery(options_.url.prefix, topic, payload, currentDiscovery_)) return;
    // An empty retained message removes the entity from Home Assistant and the broker.
    outbox_.setLatest({topic, std::string(), true});
    pump();
}

void MqttPublisher::reportNoConnection() {
    std::string why;
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        why = lastLog_;
    }
    say("no connection to the broker " + options_.url.host + ":" + std::to_string(options_.url.port) +
        (why.empty() ? std::string() : " (" + why + ")") + "; trying again");
    lostReported_ = true;
}

void MqttPublisher::disconnectedHere(int rc) {
    const bool wasConnected = outbox_.isConnected();
    outbox_.disconnected();
    if (rc == 0 || lostReported_) return;
    // A connection that never came up (Debian 13's libmosquitto ends a failed TLS handshake
    // this way) is told with its reason, as the watchdog tells it.
    if (!wasConnected) {
        reportNoConnection();
        return;
    }
    say("lost the connection to the broker; keeping up to " + std::to_string(options_.queue) +
        " readings until it is back");
    lostReported_ = true;
}

void MqttPublisher::reportDrops() {
    const std::uint64_t fresh = outbox_.takeNewlyDropped();
    if (fresh > 0)
        say(std::to_string(fresh) + " oldest readings dropped from the full queue (" +
            std::to_string(outbox_.dropped()) + " in all)");
    if (outbox_.dropped() != droppedSent_ && outbox_.isConnected()) {
        droppedSent_ = outbox_.dropped();
        outbox_.setLatest({droppedTopic(options_.url.prefix, meter_), std::to_string(droppedSent_), true});
    }
}

void MqttPublisher::pump() {
    if (!client_) return;
    while (std::optional<OutMessage> m = outbox_.next()) {
        int mid = 0;
        const int rc = mosquitto_publish(client_, &mid, m->topic.c_str(), static_cast<int>(m->payload.size()),
                                         m->payload.data(), 1, m->retain);
        // NO_CONN: the connection dropped on the loop's thread a moment ago; libmosquitto has
        // kept the QoS 1 message and sends it after reconnecting, as it does its others.
        if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN) {
            if (!m->retain) readingsInFlight_.insert(mid);
        } else {
            outbox_.acknowledged();
            say(std::string("a message to ") + m->topic + " was not accepted: " + mosquitto_strerror(rc));
        }
    }
}

void MqttPublisher::publishReading(std::string json) {
    const std::uint64_t droppedBefore = outbox_.dropped();
    outbox_.pushReading({readingTopic(options_.url.prefix, meter_), std::move(json), false});
    if (outbox_.dropped() != droppedBefore) {
        // While connected the count goes out at once; while the broker is away, the first
        // drop is said now and the number dropped once it is back.
        if (outbox_.isConnected()) {
            reportDrops();
        } else if (!dropsWarned_) {
            say("the queue of " + std::to_string(options_.queue) +
                " readings is full: dropping the oldest until the broker is back");
            dropsWarned_ = true;
        }
    }
    pump();
}

void MqttPublisher::publishState(std::string_view word) {
    state_ = std::string(word);
    outbox_.setLatest({stateTopic(options_.url.prefix, meter_), state_, true});
    pump();
}

void MqttPublisher::beginFinish() { publishState(offlineWord); }

bool MqttPublisher::drained() const {
    return !loopRunning_ || (outbox_.isConnected() && outbox_.waiting() == 0 && outbox_.inFlight() == 0);
}

void MqttPublisher::endFinish() {
    watchdog_.stop();
    if (!client_ || !loopRunning_) return;
    const bool connected = outbox_.isConnected();
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, !connected);
    loopRunning_ = false;
}

}  // namespace vrx::logger
