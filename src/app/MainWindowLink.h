#pragma once
// What the main window asks of the meter link: the Comm menu's port operations, the display
// tick's readings and interrogation, and lending the link to the setup editor. createForms()
// points it at the meter-link form; tests fill it with fakes or leave it empty. An empty
// readings, sendInterrogation or lendToEditor means no link is wired: the tick shows no
// meter and writes nothing, and the editor opens without a link to borrow.

#include "base/MeterState.h"

#include <functional>
#include <string>

namespace vrx {

struct MainWindowLink {
    std::function<bool(int n)> openPort;  // true if COMn is open; false: the user was told why
    std::function<void()> closePort;
    std::function<void()> resetLink;      // forgets the meter; writes "I" if a port is open
    // Reconnection after a loss on or off; off while retrying ends the retries and closes.
    std::function<void(bool on)> setAutoReconnect;
    std::function<bool()> reconnecting;   // a lost port is being retried
    // The device path or network address COMn opens now (shown in the COM items' tips).
    std::function<std::string(int n)> comAddress;

    // The link's own readings, not a copy: a message box opened during a tick lets replies
    // in, and the rest of the tick sees them.
    std::function<const LinkReadings&()> readings;
    std::function<void()> sendInterrogation;  // "I" when a port is open
    // While the setup editor has the link: no data polling, only the setup and error replies
    // framed, and nothing left over from before in the input.
    std::function<void()> lendToEditor;
};

}  // namespace vrx
