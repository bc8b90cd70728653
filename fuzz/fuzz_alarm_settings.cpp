// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm settings read from any settings file: never crashes; what is taken passes the
// dialog's own checks, and anything refused gives the defaults with a reason; what is taken,
// written to a new file and read again, is what was taken.
#include "alarms/AlarmSettingsStore.h"

#include <QSettings>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string base = "/tmp/vrx_fuzz_alarm_settings_" + std::to_string(::getpid());
    const std::string in = base + ".ini", out = base + "-back.ini";
    std::FILE* f = std::fopen(in.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    std::string problem;
    vrx::AlarmSettings taken;
    {
        QSettings s(QString::fromStdString(in), QSettings::IniFormat);
        taken = vrx::readAlarmSettings(s, problem);
    }
    std::remove(in.c_str());
    if (!problem.empty()) {
        if (!(taken == vrx::AlarmSettings{})) std::abort();
        return 0;
    }
    for (vrx::AlarmKind kind : vrx::allAlarmKinds)
        if (vrx::checkAlarmLimit(kind, taken[kind])) std::abort();
    {
        QSettings s(QString::fromStdString(out), QSettings::IniFormat);
        vrx::writeAlarmSettings(s, taken);
    }
    vrx::AlarmSettings back;
    {
        QSettings s(QString::fromStdString(out), QSettings::IniFormat);
        back = vrx::readAlarmSettings(s, problem);
    }
    std::remove(out.c_str());
    if (!problem.empty() || !(back == taken)) std::abort();
    return 0;
}
