// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The logger's remote view put together: the view's logic (RemoteView) fed by every meter's
// samples and records and by its channel's signals, and the server that answers with it.

#include "logger/HttpServer.h"
#include "logger/LoggerSettings.h"
#include "logger/RemoteView.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vrx::logger {

class LoggedMeter;
class MqttPublisher;

class RemoteViewHost : public QObject {
    Q_OBJECT
public:
    explicit RemoteViewHost(const std::vector<MeterSpec>& meters, QObject* parent = nullptr);
    ~RemoteViewHost() override;

    // The meter of that index, in the order of the settings; its publisher may be null.
    void attach(std::size_t index, LoggedMeter& meter, const MqttPublisher* mqtt);
    bool start(const LoggerSettings& settings, std::string password, std::string& error);
    void record(std::size_t index, const MeterSample& sample);
    // Before the meters go.
    void detach();

    HttpServer& server() { return server_; }

private:
    class Feed;
    RemoteView view_;
    HttpServer server_;
    std::vector<std::unique_ptr<Feed>> feeds_;
};

}  // namespace vrx::logger
