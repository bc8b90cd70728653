// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Settings.h"

#include "base/IniText.h"
#include "base/Messages.h"
#include "setups/Setup.h"

#include <QDir>
#include <QFile>

namespace vrx {

namespace {

const QString fwdUnitKey = QStringLiteral("Display/FwdUnit");
const QString rflUnitKey = QStringLiteral("Display/RflUnit");
const QString logTimesKey = QStringLiteral("Logging/TimesIndex");
const QString logPerHourKey = QStringLiteral("Logging/PerHour");
const QString logFolderKey = QStringLiteral("Logging/Folder");
const QString setupFolderKey = QStringLiteral("Setups/Folder");
const QString editorGeometryKey = QStringLiteral("Setups/EditorGeometry");
const QString openLastPortKey = QStringLiteral("Comm/OpenLastPortAtStart");
const QString lastPortKey = QStringLiteral("Comm/LastPort");
QString comKey(std::size_t i) { return QStringLiteral("Ports/COM%1").arg(i + 1); }
const QString reconnectKey = QStringLiteral("Ports/ReconnectAutomatically");

// An integer in [low, high], or fallback for anything else (absent, text, out of range).
int intIn(const QSettings& s, const QString& key, int low, int high, int fallback) {
    bool ok = false;
    const int v = s.value(key).toInt(&ok);
    return ok && v >= low && v <= high ? v : fallback;
}

std::string shown(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

const QString organisation = QStringLiteral("VRXTool");
const QString application = QStringLiteral("VRXTool");

}  // namespace

QSettings programSettings() { return QSettings(organisation, application); }

std::unique_ptr<QSettings> openProgramSettings() { return std::make_unique<QSettings>(organisation, application); }

namespace {

// What QSettings makes of the file, and also whether the file reads as settings at all: Qt's
// reader keeps what it can of almost any bytes and calls few of them a format error.
QSettings::Status settingsStatus(const QSettings& s) {
    if (s.status() != QSettings::NoError) return s.status();
    QFile f(s.fileName());
    if (!f.exists()) return QSettings::NoError;
    if (!f.open(QIODevice::ReadOnly)) return QSettings::AccessError;
    const QByteArray text = f.readAll();
    return isWholeIniText(std::string_view(text.constData(), std::size_t(text.size()))) ? QSettings::NoError
                                                                                        : QSettings::FormatError;
}

}  // namespace

bool checkProgramSettings() {
    const QSettings s = programSettings();
    const QString file = s.fileName();
    switch (settingsStatus(s)) {
        case QSettings::NoError: return false;
        case QSettings::FormatError: {
            // Set aside, so that this run reads none of it and the next change writes a new file.
            const QString aside = file + QStringLiteral(".damaged");
            QFile::remove(aside);
            if (QFile::rename(file, aside)) {
                showMessage("The settings file " + shown(file) + " is damaged. It has been set aside as " +
                                shown(aside) + "; VRXTool starts with its default settings.",
                            "Settings");
                return true;
            }
            break;
        }
        case QSettings::AccessError: break;
    }
    showMessage("The settings file " + shown(file) + " cannot be read; VRXTool starts with its default settings.",
                "Settings");
    return true;
}

ShellSettings loadShellSettings() {
    ShellSettings loaded;
    const QSettings s = programSettings();
    // A file still damaged here (it could not be set aside) counts as none.
    if (settingsStatus(s) != QSettings::NoError) return loaded;
    loaded.fwdUnit = intIn(s, fwdUnitKey, 1, 11, 0);
    loaded.rflUnit = intIn(s, rflUnitKey, 1, 11, 0);
    loaded.logTimesIndex = intIn(s, logTimesKey, 0, 7, -1);
    loaded.logPerHour = intIn(s, logPerHourKey, 0, 1, -1);
    loaded.logFolder = s.value(logFolderKey).toString();
    loaded.openLastPort = s.value(openLastPortKey, false).toBool();
    loaded.lastPort = intIn(s, lastPortKey, 1, 4, 0);
    return loaded;
}

PortSettings loadPortSettings() {
    PortSettings loaded;
    const QSettings s = programSettings();
    // A damaged file reads as no settings at all: the defaults.
    if (settingsStatus(s) != QSettings::NoError) return loaded;
    for (std::size_t i = 0; i < loaded.comMappings.size(); ++i)
        loaded.comMappings[i] = s.value(comKey(i)).toString().trimmed();
    loaded.reconnectAutomatically = s.value(reconnectKey, false).toBool();
    return loaded;
}

void saveComMappings(const std::array<QString, 4>& mappings) {
    QSettings s = programSettings();
    for (std::size_t i = 0; i < mappings.size(); ++i) {
        const QString entry = mappings[i].trimmed();
        if (entry.isEmpty())
            s.remove(comKey(i));
        else
            s.setValue(comKey(i), entry);
    }
}

void saveReconnectAutomatically(bool on) { programSettings().setValue(reconnectKey, on); }

void saveReadoutUnits(int fwdUnit, int rflUnit) {
    QSettings s = programSettings();
    s.setValue(fwdUnitKey, fwdUnit);
    s.setValue(rflUnitKey, rflUnit);
}

void saveLogFrequency(int timesIndex, int perHour) {
    QSettings s = programSettings();
    s.setValue(logTimesKey, timesIndex);
    s.setValue(logPerHourKey, perHour != 0 ? 1 : 0);
}

void saveLogFolder(const QString& folder) { programSettings().setValue(logFolderKey, folder); }

void saveOpenLastPort(bool on) { programSettings().setValue(openLastPortKey, on); }

void saveLastPort(int n) { programSettings().setValue(lastPortKey, n); }

void keepEditorSettings(TfrmSetup& editor) {
    const QSettings s = programSettings();
    if (settingsStatus(s) == QSettings::NoError) {
        editor.setupFolder = s.value(setupFolderKey).toString();
        editor.restoreEditorGeometry(s.value(editorGeometryKey).toByteArray());
    }
    editor.onSetupFolderChanged = [](const QString& folder) { programSettings().setValue(setupFolderKey, folder); };
    editor.onGeometryToKeep = [](const QByteArray& geometry) {
        programSettings().setValue(editorGeometryKey, geometry);
    };
}

}  // namespace vrx
