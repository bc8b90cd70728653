// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The logger's configuration file, read as the program reads it (--config FILE), over any
// bytes: never crashes or hangs; a file refused gets one line that names it; one taken
// gives settings the checks then pass or refuse with one line.
#include "logger/CommandLine.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/vrx_fuzz_logger_config_" + std::to_string(::getpid()) + ".ini";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    const vrx::logger::CommandLine c = vrx::logger::readCommandLine(
        {QStringLiteral("vrx-logger"), QStringLiteral("--config"), QString::fromStdString(path)});
    std::remove(path.c_str());
    if (c.outcome == vrx::logger::CommandLine::Outcome::bad) {
        if (c.text.empty() || c.text.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    if (c.outcome != vrx::logger::CommandLine::Outcome::run) std::abort();
    const vrx::logger::SettingsResult r = vrx::logger::checkSettings(c.settings, false);
    if (r.settings.has_value() == !r.error.empty() || r.error.find('\n') != std::string::npos) std::abort();
    return 0;
}
