#include "app/Settings.h"

namespace vrx {

namespace {
QString comKey(std::size_t i) { return QStringLiteral("Ports/COM%1").arg(i + 1); }
const QString reconnectKey = QStringLiteral("Ports/ReconnectAutomatically");
}  // namespace

QSettings programSettings() { return QSettings(QStringLiteral("VRXTool"), QStringLiteral("VRXTool")); }

PortSettings loadPortSettings() {
    PortSettings loaded;
    QSettings s = programSettings();
    // A damaged file reads as no settings at all: the defaults.
    if (s.status() != QSettings::NoError) return loaded;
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

}  // namespace vrx
