// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file as the programs write it: keys and values taken from the input (NUL
// separated pairs, as UTF-8), written with QSettings. The file passes the check the programs
// make before they trust a settings file (or it would be set aside as damaged at the next
// start), and read again it holds every value as written.
#include "base/IniText.h"

#include <QFile>
#include <QSettings>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/vrx_fuzz_settings_readback_" + std::to_string(::getpid()) + ".ini";
    std::map<QString, QString> values;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    while (!rest.empty() && parts.size() < 64) {
        const std::size_t end = rest.find('\0');
        parts.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        const QString key = QString::fromUtf8(parts[i].data(), static_cast<qsizetype>(parts[i].size()));
        // Keys as the programs make them: a group and a name, no empty parts.
        if (key.isEmpty() || key.startsWith(QLatin1Char('/')) || key.endsWith(QLatin1Char('/')) ||
            key.contains(QLatin1String("//")) || key.contains(QLatin1Char('\\')))
            continue;
        values[key] = QString::fromUtf8(parts[i + 1].data(), static_cast<qsizetype>(parts[i + 1].size()));
    }
    std::remove(path.c_str());
    {
        QSettings s(QString::fromStdString(path), QSettings::IniFormat);
        for (const auto& [key, value] : values) s.setValue(key, value);
        s.sync();
        if (s.status() != QSettings::NoError) std::abort();
    }
    QFile file(QString::fromStdString(path));
    if (!values.empty()) {
        if (!file.open(QIODevice::ReadOnly)) std::abort();
        const QByteArray text = file.readAll();
        if (!vrx::isWholeIniText(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))))
            std::abort();
    }
    {
        QSettings s(QString::fromStdString(path), QSettings::IniFormat);
        for (const auto& [key, value] : values)
            if (s.value(key).toString() != value) std::abort();
    }
    std::remove(path.c_str());
    return 0;
}
