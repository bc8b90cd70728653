// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One meter's MQTT connection (libmosquitto). Each meter has a client of its own, because
// the broker's last will belongs to a connection and every meter's state topic needs one.
// libmosquitto runs its network loop and its reconnections on a thread of its own
// (mosquitto_loop_start); its callbacks are carried over to the Qt thread, where the
// meter's Outbox decides what is handed to the client, so publishing never blocks the
// polling of any meter.

#include "logger/LoggerSettings.h"
#include "logger/Outbox.h"
#include "logger/ReadingMessages.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace vrx::logger {

struct MqttOptions {
    MqttUrl url;
    std::string password;  // empty: none
    std::string caFile;    // mqtts: empty uses the system's certificates
    std::size_t queue = defaultMqttQueue;
    bool haDiscovery = false;
    bool intervalStatistics = false;  // the readings carry the interval's figures
    // Every meter of the configuration, given to one publisher only: it removes the retained
    // discovery configurations of this prefix that belong to none of them.
    std::vector<std::string> sweepMeters;
};

class MqttPublisher : public QObject {
    Q_OBJECT
public:
    // Calls mosquitto_lib_init/cleanup around the publishers' lives.
    struct Library {
        Library();
        ~Library();
    };

    MqttPublisher(const MqttOptions& options, std::string meter, QObject* parent = nullptr);
    ~MqttPublisher() override;

    // Starts connecting (and reconnecting, for good); false with the reason when the client
    // cannot even be set up.
    bool start(std::string& error);

    void publishReading(std::string json);
    void publishState(std::string_view word);
    // The discovery configurations give the watt sensors these decimals from now on.
    void setWattDecimals(const WattDecimals& decimals);

    // A clean stop: beginFinish publishes "offline"; drained() tells when everything is
    // acknowledged; endFinish disconnects cleanly, so the broker does not send the will.
    void beginFinish();
    bool drained() const;
    void endFinish();
    // Readings still queued or handed to the client and not acknowledged.
    std::size_t undelivered() const { return outbox_.waiting() + readingsInFlight_.size(); }

    const Outbox& outbox() const { return outbox_; }

private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onLog(mosquitto*, void* self, int level, const char* text);
    static void onMessage(mosquitto*, void* self, const ::mosquitto_message* message);

    void connectedHere(int rc);
    void disconnectedHere(int rc);
    void pump();
    void publishDiscovery();
    void retainedConfigHere(const std::string& topic, const std::string& payload);
    void reportDrops();
    void checkConnection();
    void reportNoConnection();
    void say(const std::string& text);

    MqttOptions options_;
    std::string meter_;
    mosquitto* client_ = nullptr;
    bool loopRunning_ = false;
    Outbox outbox_;
    std::string state_ = "no_meter";
    std::uint64_t droppedSent_ = 0;
    bool everConnected_ = false;
    bool lostReported_ = false;
    bool dropsWarned_ = false;
    int lastConnectError_ = 0;
    // libmosquitto's last warning or error (a TLS failure says why only there); written on
    // its thread.
    std::mutex logMutex_;
    std::string lastLog_;
    QTimer watchdog_;
    // Message ids of the readings the client holds until the broker acknowledges them.
    std::unordered_set<int> readingsInFlight_;
    WattDecimals decimals_;
    std::set<std::string> currentDiscovery_;  // the topics of every configured meter's configurations
};

}  // namespace vrx::logger
