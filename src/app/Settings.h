#pragma once
// The program's persisted settings: QSettings with organization and application "VRXTool"
// (on Linux the INI file ~/.config/VRXTool/VRXTool.conf, or under $XDG_CONFIG_HOME). Read
// once at start, written when the user changes them. With nothing saved, every value is the
// program's default, so a first start behaves as a program without settings.

#include <QSettings>
#include <QString>

#include <array>

namespace vrx {

QSettings programSettings();

struct PortSettings {
    std::array<QString, 4> comMappings;   // COM1..COM4: a device path, tcp://host:port, or empty
    bool reconnectAutomatically = false;  // "Comm > Reconnect Automatically"
};

PortSettings loadPortSettings();
void saveComMappings(const std::array<QString, 4>& mappings);
void saveReconnectAutomatically(bool on);

}  // namespace vrx
