// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Settings.h"

#include "base/BackgroundJobs.h"
#include "base/IniText.h"
#include "base/Messages.h"
#include "setups/Setup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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

QString settingsFilePath() {
    // Where QSettings keeps the user's INI file, found without QSettings, which reads the
    // whole file as soon as one is made.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + organisation +
           QLatin1Char('/') + application + QStringLiteral(".conf");
}

namespace {

// Whether the file reads as settings at all: Qt's reader keeps what it can of almost any
// bytes and calls few of them a format error. A file far larger than the program ever
// writes is damaged too, and is not read at all: Qt would hold all of it in memory and
// rewrite all of it on every change.
QSettings::Status settingsStatus() {
    const QFileInfo info(settingsFilePath());
    if (!info.exists()) return QSettings::NoError;
    if (!info.isFile()) return QSettings::AccessError;
    if (info.size() > maxSettingsFileBytes) return QSettings::FormatError;
    QFile f(info.filePath());
    if (!f.open(QIODevice::ReadOnly)) return QSettings::AccessError;
    const QByteArray text = f.read(maxSettingsFileBytes + 1);
    if (text.size() > maxSettingsFileBytes) return QSettings::FormatError;
    if (!isWholeIniText(std::string_view(text.constData(), std::size_t(text.size())))) return QSettings::FormatError;
    return programSettings().status();
}

// Written on the settings' own thread: QSettings rewrites the whole file on each change,
// which the window must not wait for. A later value of a key not yet written replaces it.
void writeSetting(const QString& key, const QVariant& value) {
    settingsWrites().post(key.toStdString(), [key, value] { programSettings().setValue(key, value); });
}
void removeSetting(const QString& key) {
    settingsWrites().post(key.toStdString(), [key] { programSettings().remove(key); });
}

}  // namespace

bool checkProgramSettings() {
    const QString file = settingsFilePath();
    switch (settingsStatus()) {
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
        default: break;
    }
    showMessage("The settings file " + shown(file) + " cannot be read; VRXTool starts with its default settings.",
                "Settings");
    return true;
}

void waitForSettingsWrites() { settingsWrites().drain(); }

ShellSettings loadShellSettings() {
    ShellSettings loaded;
    // A file still damaged here (it could not be set aside) counts as none.
    if (settingsStatus() != QSettings::NoError) return loaded;
    const QSettings s = programSettings();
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
    // A damaged file reads as no settings at all: the defaults.
    if (settingsStatus() != QSettings::NoError) return loaded;
    const QSettings s = programSettings();
    for (std::size_t i = 0; i < loaded.comMappings.size(); ++i)
        loaded.comMappings[i] = s.value(comKey(i)).toString().trimmed();
    loaded.reconnectAutomatically = s.value(reconnectKey, false).toBool();
    return loaded;
}

void saveComMappings(const std::array<QString, 4>& mappings) {
    for (std::size_t i = 0; i < mappings.size(); ++i) {
        const QString entry = mappings[i].trimmed();
        if (entry.isEmpty())
            removeSetting(comKey(i));
        else
            writeSetting(comKey(i), entry);
    }
}

void saveReconnectAutomatically(bool on) { writeSetting(reconnectKey, on); }

void saveReadoutUnits(int fwdUnit, int rflUnit) {
    writeSetting(fwdUnitKey, fwdUnit);
    writeSetting(rflUnitKey, rflUnit);
}

void saveLogFrequency(int timesIndex, int perHour) {
    writeSetting(logTimesKey, timesIndex);
    writeSetting(logPerHourKey, perHour != 0 ? 1 : 0);
}

void saveLogFolder(const QString& folder) { writeSetting(logFolderKey, folder); }

void saveOpenLastPort(bool on) { writeSetting(openLastPortKey, on); }

void saveLastPort(int n) { writeSetting(lastPortKey, n); }

void keepEditorSettings(TfrmSetup& editor) {
    if (settingsStatus() == QSettings::NoError) {
        const QSettings s = programSettings();
        editor.setupFolder = s.value(setupFolderKey).toString();
        editor.restoreEditorGeometry(s.value(editorGeometryKey).toByteArray());
    }
    editor.onSetupFolderChanged = [](const QString& folder) { writeSetting(setupFolderKey, folder); };
    editor.onGeometryToKeep = [](const QByteArray& geometry) { writeSetting(editorGeometryKey, geometry); };
}

}  // namespace vrx
