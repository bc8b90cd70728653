// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/RemoteViewHost.h"

#include "logger/LoggedMeter.h"
#include "logger/MqttPublisher.h"
#include "web/Dashboard.h"

#include <QFile>

#include <unistd.h>

namespace vrx::logger {

namespace {

// Carries each meter's samples, records and channel signals into one shared view and has the
// server publish the changes. A feed per meter, held under its index in the settings, turns
// samples into a link state and keeps the counters; records come in through the host instead.
// Feeds are attached one by one, and they have to be detached while their meters still exist,
// since each feed holds a reference to its meter.
std::vector<std::string> namesOf(const std::vector<MeterSpec>& meters) {
    std::vector<std::string> names;
    for (const MeterSpec& m : meters) names.push_back(m.name);
    return names;
}

}  // namespace

// One meter's samples and channel signals into the view.
class RemoteViewHost::Feed : private SampleSubscriber {
public:
    Feed(RemoteViewHost& host, std::size_t index, LoggedMeter& meter, const MqttPublisher* mqtt)
        : host_(host), index_(index), meter_(meter), mqtt_(mqtt) {
        MeterChannel& channel = meter_.channel();
        channel.samples().subscribe(*this);
        QObject::connect(&channel, &MeterChannel::reconnected, &host_,
                         [this] { ++host_.view_.view(index_).reconnects; });
        QObject::connect(&channel, &MeterChannel::dataReplyArrived, &host_, [this] {
            // A data reply that did not convert leaves the poll unanswered.
            const LinkProtocol& link = meter_.channel().link();
            // Replies in another poll mode, or while the link is down, leave the count alone.
            if (link.linked() && link.pollMode() == pollData && link.dataPending())
                ++host_.view_.view(index_).garbledReplies;
        });
    }
    ~Feed() { meter_.channel().samples().unsubscribe(*this); }

    void refreshCounters() {
        // Copies the outbox's running total rather than adding to it, so repeated calls count
        // nothing twice. Without a publisher the field keeps its value.
        if (mqtt_) host_.view_.view(index_).mqttDropped = mqtt_->outbox().dropped();
    }

private:
    // The sample's own state decides first; the channel is asked about reconnecting only when that
    // state is none of the three tested. A commNoSensor sample during a reconnect therefore shows
    // noSensor.
    void onSample(const MeterSample& sample) override {
        web::LinkView link = web::LinkView::noMeter;
        if (sample.commState == commData || sample.commState == commConfigured)
            link = web::LinkView::linked;
        else if (sample.commState == commNoSensor)
            link = web::LinkView::noSensor;
        else if (meter_.channel().isReconnecting())
            link = web::LinkView::reconnecting;
        // Comes before the publish below, so that the page gets the current drop count.
        refreshCounters();
        if (host_.view_.onSample(index_, sample, link)) host_.server_.publishMeter(index_);
    }

    RemoteViewHost& host_;
    std::size_t index_;
    LoggedMeter& meter_;
    const MqttPublisher* mqtt_;
};

RemoteViewHost::RemoteViewHost(const std::vector<MeterSpec>& meters, QObject* parent)
    : QObject(parent), view_(namesOf(meters)), server_(view_) {
    // One empty slot per meter, so attach() can fill them in any order and record() can test for a
    // missing feed.
    feeds_.resize(meters.size());
}

RemoteViewHost::~RemoteViewHost() { detach(); }

void RemoteViewHost::detach() { feeds_.clear(); }

// The index is not checked: it must be below the number of meters given to the constructor, and
// detach() must not have emptied the slots.
void RemoteViewHost::attach(std::size_t index, LoggedMeter& meter, const MqttPublisher* mqtt) {
    feeds_[index] = std::make_unique<Feed>(*this, index, meter, mqtt);
}

// A missing chart file is reported but does not stop the server; with several missing, the message
// names the last. settings.http must be set, as it is dereferenced unchecked.
bool RemoteViewHost::start(const LoggerSettings& settings, std::string password, std::string& error) {
    std::string missing;
    for (std::string_view file : web::chartLibraryFiles) {
        QFile f(QString::fromUtf8(web::chartLibraryDir.data(), static_cast<qsizetype>(web::chartLibraryDir.size())) +
                QLatin1Char('/') + QString::fromUtf8(file.data(), static_cast<qsizetype>(file.size())));
        if (f.open(QIODevice::ReadOnly))
            view_.addChartFile(std::string(file), f.read(4 * 1024 * 1024).toStdString());
        else
            missing = std::string(file);
    }
    if (!missing.empty())
        reportError("the chart library (" + std::string(web::chartLibraryDir) + "/" + missing +
                    ", Debian package libjs-dygraphs) is missing: the dashboard shows no charts");
    // Process ids get reused, so the start time is added: process 812 started at 5000 ms gives
    // "812-5000".
    view_.setInstance(std::to_string(::getpid()) + "-" + std::to_string(sampleTimeNow().utcMs));
    return server_.start(*settings.http, std::move(password), settings.httpCert, settings.httpKey, error);
}

// Publishes every record, whereas a sample is published only when the state shown changed. Works
// without an attached feed, leaving the drop count as it was.
void RemoteViewHost::record(std::size_t index, const MeterSample& sample) {
    if (feeds_[index]) feeds_[index]->refreshCounters();
    view_.onRecord(index, sample);
    server_.publishMeter(index);
}

}  // namespace vrx::logger
