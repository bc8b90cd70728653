// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: the front panel of the meter and its menu bar, over the meter's channel,
// which it is handed: the channel owns the meter's shared state, its link and its display
// tick, and the window draws the panel after each tick. One instance (frmMain) lives for the
// whole run; closing it ends the program.

#include "alarms/MainWindowAlarms.h"
#include "app/Settings.h"
#include "base/MeterState.h"
#include "base/RegionalSettings.h"
#include "channel/MeterChannel.h"
#include "display/DisplayCycle.h"
#include "display/PanelView.h"
#include "logging/LogControl.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;
class QWindow;

namespace vrx {

class TLogSaveDialog;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // channel: the meter shown; it outlives the window.
    explicit TfrmMain(MeterChannel& channel, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The meter's channel: the port the Comm menu opens, the link, the display tick.
    MeterChannel& channel;
    // The channel's shared state: link state code and meter configuration.
    MeterState& meter;
    // The PC's number, date and time formats for the readouts and the log (the channel's).
    RegionalSettings& regional;

    // The channel's display cycle: units chosen, the model of the display area, the button
    // states, and the samples of its ticks, to which logControl subscribes.
    DisplayCycle& displayCycle;
    // Draws displayCycle's model on the client area.
    std::unique_ptr<PanelView> panelView;

    // Logging: the log file, its rate and the counting of data ticks ("&Logging" menu).
    LogControl logControl{regional};
    // The two logging dialogs (frmLogFreq and dlgSaveLog); tests answer them instead.
    LogControl::FrequencyDialog chooseLogFrequency;
    LogControl::FileDialog chooseLogFile;
    // "&Ports...": runs the Ports dialog and applies what the user chose; set by createForms.
    std::function<void()> editPorts;

    // Alarms: their states fed with the samples, the panel's alarm colours, the event file
    // beside the log and the action ("&View" menu).
    std::unique_ptr<MainWindowAlarms> alarms;

    // A window of the program whose return to this one counts as the main window becoming
    // active again (About box, logging-frequency dialog, setup editor, password dialog).
    void addOtherForm(QWidget* form);

    // Client area below the menu bar (419 x 430); the display area's labels are its children.
    QWidget* clientArea;

    QFrame* Bevel1;
    QPushButton* btnScale;
    QPushButton* btnFwdUnits;
    QPushButton* btnRflUnits;
    QPushButton* btnElemType;
    QPushButton* btnAvgPeak;
    QPushButton* btnSetup;
    QPushButton* btnOffset;
    QLabel* Logging;  // "Logging" status word, shown while logging is on
    // The "Log File..." dialog, made on first use and kept (see saveLogDialog()).
    TLogSaveDialog* dlgSaveLog = nullptr;
    TLogSaveDialog* saveLogDialog();
    // The channel's display tick (500 ms, placed just after the data replies).
    QTimer* displayTimer;

    QMenuBar* MainMenu1;
    QMenu* File1;
    QAction* OpenLog1;  // "&Open Log...": a log reopened in the Monitor
    QAction* N3;
    QAction* Exit1;
    QMenu* Logging1;
    QAction* Active1;
    QAction* N1;
    QAction* Frequency1;
    QAction* LogFile1;
    QMenu* Setup1;  // "&Comm"
    QAction* COM11;
    QAction* COM21;
    QAction* COM31;
    QAction* COM41;
    QAction* N4;
    QAction* Ports1;                   // "&Ports...": what each COM item leads to
    QAction* ReconnectAutomatically1;  // "Reconnect &Automatically": checkable, persisted
    QAction* OpentheLastPortatStart1;  // checkable, off unless a run before switched it on
    QActionGroup* comGroup;            // checkable, off unless a run before switched it on
    QMenu* View1;                      // "&View": the Monitor and what other features add beside it
    QAction* TrendandStatistics1;
    QAction* BigReadout1;  // "Big &Readout", F11: the readings for across the room
    QAction* N5;
    QAction* Alarms1;             // "&Alarms...": the alarm settings
    QAction* AcknowledgeAlarms1;  // "Acknowledge Alarms", Ctrl+K
    QMenu* Help1;
    QAction* VRXToolHelp1;
    QAction* N2;
    QAction* About1;

    // COM1..COM4 items by port number 1..4.
    QAction* comItem(int n) const;
    // Puts the device each COM item opens into its tooltip and status tip;
    // the Comm menu does it each time it opens.
    void showComDevices();
    // The panel has been drawn from a display tick at least once.
    bool panelRendered() const { return panelRendered_; }

    // Takes back what an earlier run kept (units, log rate and folder, the Comm choice);
    // before the window is first shown.
    void restoreSettings(const ShellSettings& saved);

public slots:
    // Sets the application's help file to the one beside the program.
    void FormCreate();
    // Runs when this window becomes the program's active form: prompts for a port while none
    // is marked.
    void FormActivate();
    // Asks whether the window may close: closes an open log file and the help viewer.
    void FormCloseQuery(bool& CanClose);
    // After the close was allowed: the help step again, then the application ends.
    void FormClose();

    // "E&xit": closes the main window, which ends the program.
    void Exit1Click();
    // "COM&1".."COM&4": open the port and mark it, or close the marked one.
    void COM11Click();
    void COM21Click();
    void COM31Click();
    void COM41Click();
    // The link lost the device of the open port (unplugged, or the network meter's
    // connection ended; reason says how): unmark, enable all, tell the user.
    void commPortLost(const QString& device, const QString& reason = {});
    // Connecting to a network meter failed: tell the user why, unmark, enable all.
    void commConnectFailed(const QString& address, const QString& message);
    // "&Ports...": the Ports dialog.
    void Ports1Click();
    // "Reconnect &Automatically": turns reconnection on or off and keeps the choice. Turned
    // off while a lost port is being retried, the retries stop and the port is closed.
    void ReconnectAutomatically1Click();
    // With reconnection on, the open port was lost and is being retried: the COM item stays
    // marked and the caption says so (no box). Back: the caption as it was.
    void commReconnecting(const QString& address, const QString& reason);
    void commReconnected(const QString& address);
    void commAnotherDevice(const QString& address, const QString& other, const QString& expected);

    // "&Active?": starts or stops logging.
    void Active1Click();
    // "F&requency...": lets the user pick the logging interval.
    void Frequency1Click();
    // "L&og File...": lets the user pick the log file.
    void LogFile1Click();

    // "&Trend and Statistics": shows the Monitor (built on first use).
    void TrendandStatistics1Click();
    // "Big &Readout": shows the big readout (built on first use).
    void BigReadout1Click();
    // "&Open Log...": asks for a log file and opens it in a tab of the Monitor.
    void OpenLog1Click();
    // "&Alarms...": the alarm settings dialog.
    void Alarms1Click();
    // "Acknowledge Alarms": acknowledges every tripped or held alarm.
    void AcknowledgeAlarms1Click();

    // "&VRXTool Help": opens the help file at its contents.
    void VRXToolHelp1Click();
    // "A&bout": shows the About box.
    void About1Click();

    // One display tick of the channel now: its sample goes to the subscribers (the log paces
    // itself on it), then renderTick(). The channel's timer runs it every 500 ms.
    void displayTimerTimer();
    // After each tick: draws the panel and sets the buttons from the cycle's model.
    void renderTick();
    // Units keys: step the forward or reflected readout to its next unit.
    void btnFwdUnitsClick();
    void btnRflUnitsClick();
    // "KNT Setup": opens the setup editor.
    void btnSetupClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The algorithm of one COM item, n = 1..4.
    void comClick(int n);
    // The first activation: the last port opened again when the user asked for it, then the
    // usual prompt while no port is marked.
    void firstActivation();
    // A log file chosen: its folder is where the dialog opens next, in this run and later.
    void rememberLogFolder(const std::string& path);
    void unmarkComItems();
    // The caption, with a line after it while a lost port is being retried (empty: none).
    void setCaptionLine(const QString& line);
    void focusWindowChanged(QWindow* window);
    // The "Logging" label's tooltip: the file and the records written since switch-on.
    void showLoggingTip();
    bool isOtherForm(const QWindow* window) const;

    std::vector<QPointer<QWidget>> otherForms_;
    QPointer<QWindow> lastFocus_;  // the program's last focused window
    bool shownOnce_ = false;
    QString logFolder_;  // where "L&og File..." opens; empty: the working folder
    int lastPort_ = 0;   // the COM item last opened, 1..4; 0 none
    bool panelRendered_ = false;
    // Why each COM item's last open failed, for the address it had then; empty once it opens.
    struct OpenFailureNote {
        std::string address;
        std::string why;
    };
    std::array<OpenFailureNote, 5> openFailures_{};
};

}  // namespace vrx
