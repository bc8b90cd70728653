// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's settings, kept between runs: QSettings with organization and application
// "VRXTool" (on Linux the INI file ~/.config/VRXTool/VRXTool.conf, or under
// $XDG_CONFIG_HOME). Read once at start, written when the user changes one. With nothing
// saved every value is the program's default, so a first start behaves as the program
// always did. Setup passwords are never among them.

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <array>
#include <memory>

namespace vrx {

class TfrmSetup;

QSettings programSettings();
// The same, for a part of the program that is handed its settings file (the alarms).
std::unique_ptr<QSettings> openProgramSettings();

struct PortSettings {
    std::array<QString, 4> comMappings;   // COM1..COM4: a device path, tcp://host:port, or empty
    bool reconnectAutomatically = false;  // "Comm > Reconnect Automatically"
};

PortSettings loadPortSettings();
void saveComMappings(const std::array<QString, 4>& mappings);
void saveReconnectAutomatically(bool on);

// The settings file, named without reading it.
QString settingsFilePath();
// Larger than this, the file is damaged: what the program writes is a few kilobytes.
inline constexpr qint64 maxSettingsFileBytes = qint64{1} << 20;

// Start-up, before any window reads a setting: a file that does not parse is set aside as
// "<file>.damaged", one that cannot be read is left where it is; either is told once (the
// return value says whether), and the program starts from its defaults.
bool checkProgramSettings();

// Changes are written on a thread of their own; this returns once all made so far are in the
// file (before a new start reads it, and at exit).
void waitForSettingsWrites();

// What the main window keeps. Values that are missing or out of range read as "none saved".
struct ShellSettings {
    int fwdUnit = 0;  // a DisplayUnit; 0 none saved
    int rflUnit = 0;
    int logTimesIndex = -1;  // the frequency dialog's rows; -1 none saved
    int logPerHour = -1;
    QString logFolder;          // the folder of the last log file chosen
    bool openLastPort = false;  // "Comm > Open the Last Port at Start"
    int lastPort = 0;           // the COM item last opened, 1..4; 0 none
};
ShellSettings loadShellSettings();

void saveReadoutUnits(int fwdUnit, int rflUnit);
void saveLogFrequency(int timesIndex, int perHour);
void saveLogFolder(const QString& folder);
void saveOpenLastPort(bool on);
void saveLastPort(int n);

// The setup editor's folder and window geometry: restored now, saved whenever they change.
void keepEditorSettings(TfrmSetup& editor);

}  // namespace vrx
