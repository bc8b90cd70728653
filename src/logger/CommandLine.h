// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The logger's command line and configuration file read into RawSettings with Qt
// (QCommandLineParser, QSettings in INI format), before the plain checks of LoggerSettings.

#include "logger/LoggerSettings.h"

#include <QStringList>

#include <string>

namespace vrx::logger {

struct CommandLine {
    enum class Outcome { run, help, version, bad };
    Outcome outcome = Outcome::bad;
    std::string text;      // the help or version text, or the reason it is bad
    RawSettings settings;  // the configuration file with the command line on top
};

// `arguments` as QCoreApplication::arguments() gives them, program name first.
CommandLine readCommandLine(const QStringList& arguments);

}  // namespace vrx::logger
