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

// Creates the six windows in order (main window first) and shows only the main window.
void createForms();
// Destroys them in reverse order; destroying frmComm releases the serial port.
void destroyForms();

}  // namespace vrx
