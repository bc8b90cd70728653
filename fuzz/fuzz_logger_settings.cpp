// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The logger's settings check over any options: the input's lines are "name=value" options
// (a "meter=NAME=PORT" line a meter), the first byte says whether a password was given.
// Never crashes; either settings or a reason, never both and never neither; a reason is one
// line; settings that pass hold only what the checks allow.
#include "logger/LoggerSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool havePassword = data[0] & 1;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    vrx::logger::RawSettings raw;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string name(line.substr(0, eq));
        const std::string value(line.substr(eq + 1));
        if (name == "meter") {
            std::string meter, port;
            if (vrx::logger::splitMeterArgument(value, meter, port)) raw.meters.emplace_back(meter, port);
        } else {
            raw.values[name] = value;
        }
    }
    const vrx::logger::SettingsResult r = vrx::logger::checkSettings(raw, havePassword);
    if (r.settings.has_value() == !r.error.empty()) std::abort();
    if (!r.settings) {
        if (r.error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    const vrx::logger::LoggerSettings& s = *r.settings;
    if (s.meters.empty() || s.intervalSeconds < 1 || s.intervalSeconds > 3600) std::abort();
    if (s.mqttQueue < 1 || s.mqttQueue > vrx::logger::maxMqttQueue) std::abort();
    for (const vrx::logger::MeterSpec& m : s.meters)
        if (!vrx::logger::isValidMeterName(m.name) || m.port.empty()) std::abort();
    for (std::size_t i = 0; i < s.meters.size(); ++i)
        for (std::size_t j = i + 1; j < s.meters.size(); ++j)
            if (s.meters[i].name == s.meters[j].name) std::abort();
    return 0;
}
