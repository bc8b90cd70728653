// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarms/AlarmSettingsStore.h"

#include <QSettings>
#include <QStringList>

namespace vrx {

namespace {

// Keeps the alarm settings in the "Alarms" group of a QSettings file and reads them back all or
// nothing. Each alarm has its own subgroup, named by the key given here, with the values of its
// limit; the sound flag and the action sit directly in the group. Reading starts from the
// defaults, so a missing key keeps its default, and passes each alarm through checkAlarmLimit. The
// first bad entry fills `problem` and drops everything read so far. Both directions share these
// keys, so renaming one makes entries stored under the old key read as missing.
const char* keyOf(AlarmKind kind) {
    switch (kind) {
        case AlarmKind::vswrAbove: return "VswrAbove";
        case AlarmKind::returnLossBelow: return "ReturnLossBelow";
        case AlarmKind::reflectedAbove: return "ReflectedAbove";
        case AlarmKind::forwardAbove: return "ForwardAbove";
        case AlarmKind::forwardBelow: return "ForwardBelow";
        case AlarmKind::noVrx: return "NoVrx";
        case AlarmKind::noSensor: return "NoSensor";
    }
    return "";
}

// Booleans are written as "true"/"false"; numbers with the period.
bool readBool(const QSettings& s, const QString& key, bool fallback, bool& ok) {
    // A missing key is no damage: the fallback counts and `ok` stays as it was. `ok` is cleared
    // here but not set to true, so one flag can be carried through a row of reads.
    if (!s.contains(key)) return fallback;
    const QString text = s.value(key).toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
    if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
    ok = false;
    return fallback;
}

double readNumber(const QSettings& s, const QString& key, double fallback, bool& ok) {
    if (!s.contains(key)) return fallback;
    bool converted = false;
    const double v = s.value(key).toString().trimmed().toDouble(&converted);
    if (!converted) {
        ok = false;
        return fallback;
    }
    return v;
}

}  // namespace

AlarmSettings readAlarmSettings(QSettings& settings, std::string& problem) {
    problem.clear();
    const AlarmSettings defaults;
    const QString file = settings.fileName();
    // A file that cannot be read at all is the whole program's problem, told once by whoever
    // checks the file; here it is only no alarms.
    if (settings.status() != QSettings::NoError) return defaults;
    // Holds the defaults at first, so the current value of each field can serve as its own
    // fallback below.
    AlarmSettings out;
    bool ok = true;
    settings.beginGroup(QStringLiteral("Alarms"));
    for (AlarmKind kind : allAlarmKinds) {
        const QString k = QString::fromLatin1(keyOf(kind)) + QLatin1Char('/');
        AlarmLimit& a = out[kind];
        a.enabled = readBool(settings, k + QLatin1String("enabled"), a.enabled, ok);
        a.limit = readNumber(settings, k + QLatin1String("limit"), a.limit, ok);
        a.hysteresis = readNumber(settings, k + QLatin1String("hysteresis"), a.hysteresis, ok);
        a.delaySeconds = readNumber(settings, k + QLatin1String("delay"), a.delaySeconds, ok);
        a.latching = readBool(settings, k + QLatin1String("latching"), a.latching, ok);
        // Tested before the rules: a text that did not convert has left the default in its field,
        // which could pass checkAlarmLimit and hide the damage.
        if (!ok) {
            problem = std::string("an entry of ") + keyOf(kind) + " is not a number or a yes/no value";
            break;
        }
        if (std::optional<std::string> why = checkAlarmLimit(kind, a)) {
            problem = *why;
            break;
        }
    }
    if (problem.empty()) {
        // `ok` is still true here, since a bad alarm entry would have filled `problem`. The test
        // after the arguments therefore speaks of the sound entry alone.
        out.sound = readBool(settings, QStringLiteral("sound"), false, ok);
        out.action.program = settings.value(QStringLiteral("actionProgram")).toString().toStdString();
        const QVariant args = settings.value(QStringLiteral("actionArguments"));
        for (const QString& a : args.toStringList()) out.action.arguments.push_back(a.toStdString());
        if (!ok) problem = "the sound entry is not a yes/no value";
    }
    // The loop leaves by break and not by return so that this line is reached; otherwise the
    // caller's QSettings would stay inside the group.
    settings.endGroup();
    if (problem.empty()) return out;
    problem = "The alarm settings in " + file.toStdString() + " are damaged (" + problem +
              ") and have been ignored; the alarms are all off.";
    return defaults;
}

void writeAlarmSettings(QSettings& settings, const AlarmSettings& alarms) {
    settings.beginGroup(QStringLiteral("Alarms"));
    for (AlarmKind kind : allAlarmKinds) {
        const QString k = QString::fromLatin1(keyOf(kind)) + QLatin1Char('/');
        const AlarmLimit& a = alarms[kind];
        settings.setValue(k + QLatin1String("enabled"), a.enabled);
        // 17 significant digits bring back the same double: 0.1 is stored as 0.10000000000000001
        // and reads as 0.1 again. QString::number writes the period that readNumber expects.
        settings.setValue(k + QLatin1String("limit"), QString::number(a.limit, 'g', 17));
        settings.setValue(k + QLatin1String("hysteresis"), QString::number(a.hysteresis, 'g', 17));
        settings.setValue(k + QLatin1String("delay"), QString::number(a.delaySeconds, 'g', 17));
        settings.setValue(k + QLatin1String("latching"), a.latching);
    }
    settings.setValue(QStringLiteral("sound"), alarms.sound);
    settings.setValue(QStringLiteral("actionProgram"), QString::fromStdString(alarms.action.program));
    QStringList args;
    for (const std::string& a : alarms.action.arguments) args << QString::fromStdString(a);
    settings.setValue(QStringLiteral("actionArguments"), args);
    settings.endGroup();
    // Writes the file now and not at some later moment, so that a failure shows in
    // settings.status() once this returns.
    settings.sync();
}

}  // namespace vrx
