// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// vrx-logger: logs RF power meters without a window. Exit codes: 0 a clean stop, 2 bad
// options (the reason on standard error), 1 a fatal error.

#include "base/Messages.h"
#include "display/QtRegional.h"
#include "logger/CommandLine.h"
#include "logger/LoggedMeter.h"
#include "logger/LoggerApp.h"
#include "logger/LoggerSettings.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

int badOptions(const std::string& reason) {
    vrx::logger::reportError(reason);
    std::fputs("Try 'vrx-logger --help'.\n", stderr);
    return 2;
}

// The first line of a password file; false when it cannot be read or is empty.
bool readPasswordFile(const std::string& path, std::string& password, std::string& error) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) {
        error = "cannot read the password file " + path;
        return false;
    }
    password = vrx::logger::passwordFromFile(f.read(4096).toStdString());
    if (password.empty()) {
        error = "the password file " + path + " holds no password";
        return false;
    }
    return true;
}

// The password from --mqtt-password-file, else from VRX_MQTT_PASSWORD; never from the command
// line. False when a named file cannot be read or is empty.
bool readPassword(const vrx::logger::RawSettings& raw, std::string& password, std::string& error) {
    const auto file = raw.values.find("mqtt-password-file");
    if (file != raw.values.end()) return readPasswordFile(file->second, password, error);
    if (const char* env = std::getenv("VRX_MQTT_PASSWORD")) password = env;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int signalFd = vrx::logger::installSignalPipe();
    vrx::dropUtf8LocaleSwitchNote();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vrx-logger"));
    // Messages of the shared link code go to standard error as well.
    vrx::setMessageSink(
        [](const std::string& text, const std::string& caption) { vrx::logger::reportError(caption + ": " + text); });

    const vrx::logger::CommandLine line = vrx::logger::readCommandLine(QCoreApplication::arguments());
    switch (line.outcome) {
        case vrx::logger::CommandLine::Outcome::help: std::fputs(line.text.c_str(), stdout); return 0;
        case vrx::logger::CommandLine::Outcome::version: std::printf("vrx-logger %s\n", VRX_VERSION); return 0;
        case vrx::logger::CommandLine::Outcome::bad: return badOptions(line.text);
        case vrx::logger::CommandLine::Outcome::run: break;
    }
    std::string password;
    std::string error;
    if (!readPassword(line.settings, password, error)) return badOptions(error);
    vrx::logger::SettingsResult checked = vrx::logger::checkSettings(line.settings, !password.empty());
    if (!checked.settings) return badOptions(checked.error);
    std::string httpPassword;
    if (!checked.settings->httpPasswordFile.empty() &&
        !readPasswordFile(checked.settings->httpPasswordFile, httpPassword, error))
        return badOptions(error);
    if (signalFd < 0) {
        vrx::logger::reportError("cannot set up the signal handlers");
        return 1;
    }

    try {
        vrx::logger::LoggerApp logger(std::move(*checked.settings), std::move(password), vrx::systemRegionalSettings());
        logger.setHttpPassword(std::move(httpPassword));
        if (!logger.start()) return 1;
        if (logger.finished()) return 0;
        return QCoreApplication::exec();
    } catch (const std::exception& e) {
        vrx::logger::reportError(std::string("fatal: ") + e.what());
        return 1;
    }
}
