// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarms/AlarmAction.h"

#include "alarms/AlarmEventText.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

namespace vrx {

std::vector<std::pair<std::string, std::string>> alarmActionEnvironment(const AlarmEvent& event) {
    return {{"VRX_ALARM", std::string(alarmName(event.alarm))},
            {"VRX_VALUE", alarmValueText(event.alarm, event.value)},
            {"VRX_LIMIT", alarmLimitText(event.limit)},
            {"VRX_TIME", alarmTimeText(event.when.local)}};
}

// Lives on the runner's thread; owns the processes while they run.
class AlarmActionWorker : public QObject {
public:
    using Done = std::function<void(const AlarmEvent&, const std::string&)>;

    void start(const AlarmAction& action, const AlarmEvent& trip, int timeoutMs, const Done& done) {
        if (running_ >= AlarmActionRunner::maxRunning) {
            done(trip, "not started: " + std::to_string(running_) + " actions still running");
            return;
        }
        auto* p = new QProcess(this);
        p->setProgram(QString::fromStdString(action.program));
        QStringList args;
        for (const std::string& a : action.arguments) args << QString::fromStdString(a);
        p->setArguments(args);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : alarmActionEnvironment(trip))
            env.insert(QString::fromStdString(name), QString::fromStdString(value));
        p->setProcessEnvironment(env);
        p->setStandardInputFile(QProcess::nullDevice());
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
        // A group of its own, so that the time-out ends what a script started too.
        p->setChildProcessModifier([] { ::setpgid(0, 0); });

        ++running_;
        auto finished = std::make_shared<bool>(false);
        auto killed = std::make_shared<bool>(false);
        auto end = [this, p, trip, done, finished](const std::string& outcome) {
            if (std::exchange(*finished, true)) return;
            --running_;
            done(trip, outcome);
            p->deleteLater();
        };
        auto* timer = new QTimer(p);
        timer->setSingleShot(true);
        timer->setInterval(timeoutMs);
        const std::string timeoutText = "killed after " + alarmLimitText(timeoutMs / 1000.0) + " s";
        connect(timer, &QTimer::timeout, p, [p, killed] {
            if (p->state() == QProcess::NotRunning) return;
            *killed = true;
            killGroup(p);
        });
        connect(p, &QProcess::errorOccurred, p, [p, end](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) end("failed to start: " + p->errorString().toStdString());
        });
        connect(p, &QProcess::finished, p, [end, killed, timer, timeoutText](int code, QProcess::ExitStatus status) {
            timer->stop();
            if (*killed)
                end(timeoutText);
            else if (status == QProcess::CrashExit)
                end("ended by a signal");
            else
                end("exit status " + std::to_string(code));
        });
        p->start();
        timer->start();
    }

    // Kills every action still running and waits for it.
    void stopAll() {
        for (QProcess* p : findChildren<QProcess*>()) {
            if (p->state() == QProcess::NotRunning) continue;
            killGroup(p);
            p->waitForFinished(2000);
        }
    }

private:
    static void killGroup(QProcess* p) {
        const qint64 pid = p->processId();
        if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
        p->kill();
    }

    int running_ = 0;
};

AlarmActionRunner::AlarmActionRunner(QObject* parent)
    : QObject(parent), thread_(new QThread), worker_(new AlarmActionWorker) {
    thread_->setObjectName(QStringLiteral("alarm actions"));
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start();
}

AlarmActionRunner::~AlarmActionRunner() {
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->stopAll(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete thread_;
}

void AlarmActionRunner::run(const AlarmAction& action, const AlarmEvent& trip) {
    // Outcomes are posted to this object, which outlives the worker (its destructor stops
    // the worker first); an outcome still queued when it goes is dropped with it.
    AlarmActionRunner* self = this;
    AlarmActionWorker::Done done = [self](const AlarmEvent& t, const std::string& outcome) {
        QMetaObject::invokeMethod(
            self,
            [self, t, outcome] {
                if (self->onDone) self->onDone(t, outcome);
            },
            Qt::QueuedConnection);
    };
    const int timeout = timeoutMs;
    QMetaObject::invokeMethod(
        worker_, [w = worker_, action, trip, timeout, done] { w->start(action, trip, timeout, done); },
        Qt::QueuedConnection);
}

}  // namespace vrx
