// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows of the program. createForms() builds the meter's channel and the main window
// at start-up, as main() does (tests call it too); the windows that most runs never open (the
// setup editor, the password dialog, the About box, the logging-frequency dialog, the
// Monitor) are built the first time they are asked for and then kept for the whole run.

namespace vrx {

class TfrmMain;
class MeterChannel;
class TfrmSetup;
class TfrmPassword;
class TfrmAbout;
class TfrmLogFreq;

extern TfrmMain* frmMain;
// The main window's meter: its channel (the meter-link form of the window program).
extern MeterChannel* frmComm;
// Null until first asked for through the function beside it.
extern TfrmSetup* frmSetup;
extern TfrmPassword* frmPassword;
extern TfrmAbout* frmAbout;
extern TfrmLogFreq* frmLogFreq;

// Each builds its window on first use, as start-up once did (the same owner, place, texts and
// wiring, and one of the main window's other forms for the port prompt), and returns it.
// Null while the program's windows do not exist (no createForms(), or after destroyForms()).
TfrmSetup* setupForm();
TfrmPassword* passwordForm();
TfrmAbout* aboutForm();
TfrmLogFreq* logFreqForm();

class BigReadoutView;

// The big readout ("View > Big Readout"), or null while it has not been opened. It follows
// the main window's channel only while shown.
extern BigReadoutView* frmBigReadout;
// Builds the big readout on first use and shows it (again, to the front).
void showBigReadout();

class MonitorSession;
class TfrmMonitor;
class TfrmPorts;

// The Ports dialog ("Comm > Ports..."), or null while it has not been opened.
extern TfrmPorts* frmPorts;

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

// Creates the meter's channel (null: one over the real ports; else this one, which the forms
// then own) and the main window over it, and shows the main window.
void createForms(MeterChannel* channel = nullptr);
// Destroys every window built, the main window last, then the channel, which releases the
// serial port.
void destroyForms();

}  // namespace vrx
