#pragma once
// The six windows of the program, created once at start-up in this order and kept for the
// whole run. createForms() builds them as main() does; tests call it too.

namespace vrx {

class TfrmMain;
class TfrmComm;
class TfrmSetup;
class TfrmPassword;
class TfrmAbout;
class TfrmLogFreq;

extern TfrmMain* frmMain;
extern TfrmComm* frmComm;
extern TfrmSetup* frmSetup;
extern TfrmPassword* frmPassword;
extern TfrmAbout* frmAbout;
extern TfrmLogFreq* frmLogFreq;

class MonitorSession;
class TfrmMonitor;

// The Monitor's recording, from createForms() to destroyForms(): it takes every sample of the
// main window's display cycle. Its event list and alarm banner are the hooks through which
// other features report to the Monitor (see monitor/Monitor.h).
MonitorSession& monitorSession();
// The Monitor window, or null while it has not been built.
extern TfrmMonitor* frmMonitor;
// Builds the Monitor window on first use and shows it.
void showMonitor();
// Asks for a log file and opens it in the Monitor (built and shown first).
void openLogInMonitor();

// Creates the six windows in order (main window first) and shows only the main window.
void createForms();
// Destroys them in reverse order; destroying frmComm releases the serial port.
void destroyForms();

}  // namespace vrx
