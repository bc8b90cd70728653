// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarms/AlarmAction.h"

#include "alarms/AlarmEventText.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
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

// Lives on the runner's thread; owns the processes while they run. Each action leads a
// process group (and session) of its own: what it starts stays in it even once the action
// itself has ended (`sh -c 'sleep 300 & exit 0'`), and the group is ended as a whole when
// the time-out comes, whether or not its leader is still there, or when the runner goes.
class AlarmActionWorker : public QObject {
public:
    using Done = std::function<void(const AlarmEvent&, const std::string&)>;

    void start(const AlarmAction& action, const AlarmEvent& trip, int timeoutMs, const Done& done) {
        if (static_cast<int>(runs_.size()) >= AlarmActionRunner::maxRunning) {
            done(trip, "not started: " + std::to_string(runs_.size()) + " actions still running");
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
        // Its own session, hence its own group (id = its pid), and no terminal to read.
        p->setChildProcessModifier([] { ::setsid(); });

        auto run = std::make_shared<Run>();
        run->process = p;
        runs_.push_back(run);
        auto* timer = new QTimer(this);
        run->deadline = timer;
        timer->setSingleShot(true);
        timer->setInterval(timeoutMs);
        const std::string timeoutText = "killed after " + alarmLimitText(timeoutMs / 1000.0) + " s";
        auto report = [trip, done, run](const std::string& outcome) {
            if (std::exchange(run->reported, true)) return;
            done(trip, outcome);
        };
        connect(p, &QProcess::started, p, [p, run] { run->group = static_cast<pid_t>(p->processId()); });
        connect(timer, &QTimer::timeout, this, [this, run] {
            run->timedOut = true;
            killGroup(*run);
            if (run->leaderDone) release(run);
        });
        connect(p, &QProcess::errorOccurred, p, [this, p, run, report](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart) return;
            report("failed to start: " + p->errorString().toStdString());
            run->leaderDone = true;
            release(run);
        });
        connect(p, &QProcess::finished, p, [this, run, report, timeoutText](int code, QProcess::ExitStatus status) {
            run->leaderDone = true;
            if (run->timedOut)
                report(timeoutText);
            else if (status == QProcess::CrashExit)
                report("ended by a signal");
            else
                report("exit status " + std::to_string(code));
            // What it left behind is ended at the time-out; nothing left, nothing to wait for.
            if (run->timedOut || !groupAlive(*run)) release(run);
        });
        p->start();
        timer->start();
    }

    // Ends every action's group and waits for the actions themselves.
    void stopAll() {
        const auto runs = runs_;
        for (const auto& run : runs) {
            killGroup(*run);
            if (run->process->state() != QProcess::NotRunning) run->process->waitForFinished(2000);
        }
        for (const auto& run : runs) release(run);
    }

private:
    struct Run {
        QProcess* process = nullptr;
        QTimer* deadline = nullptr;
        pid_t group = 0;  // the leader's pid once it started
        bool leaderDone = false;
        bool timedOut = false;
        bool reported = false;
    };

    static bool groupAlive(const Run& run) { return run.group > 0 && (::kill(-run.group, 0) == 0 || errno == EPERM); }

    static void killGroup(const Run& run) {
        if (run.group > 0) ::kill(-run.group, SIGKILL);
        if (run.process->state() != QProcess::NotRunning) run.process->kill();
    }

    void release(const std::shared_ptr<Run>& run) {
        const auto it = std::find(runs_.begin(), runs_.end(), run);
        if (it == runs_.end()) return;
        runs_.erase(it);
        run->deadline->stop();
        run->deadline->deleteLater();
        run->process->deleteLater();
    }

    std::vector<std::shared_ptr<Run>> runs_;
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
