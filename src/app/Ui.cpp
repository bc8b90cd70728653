// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Ui.h"

#include "app/About.h"
#include "app/Application.h"
#include "app/Forms.h"
#include "app/Settings.h"
#include "app/Version.h"
#include "base/Messages.h"
#include "display/ButtonArt.h"
#include "display/PanelView.h"
#include "display/QtRegional.h"
#include "help/HelpViewer.h"
#include "logging/Log.h"
#include "setups/Setup.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vrx {

namespace {

const QString windowCaption = QStringLiteral("Varnel Model 4689® Digital Power Meter Orvelo ") +
                              QString::fromLatin1(versionNumber.data(), qsizetype(versionNumber.size()));

QPushButton* pictureButton(QWidget* parent, const char* name, int x, Picture picture) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, 376, 41, 41);
    b->setIcon(buttonImage(picture));
    b->setIconSize(QSize(32, 32));
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

QAction* menuItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

QAction* separator(QMenu* menu, const char* name) {
    QAction* a = menu->addSeparator();
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

}  // namespace

TfrmMain::TfrmMain(MeterChannel& channel_, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      channel(channel_),
      meter(channel_.state()),
      regional(channel_.core().regional()),
      displayCycle(channel_.cycle()) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(windowCaption);

    clientArea = new QWidget(this);
    clientArea->setObjectName(QStringLiteral("clientArea"));
    clientArea->setFixedSize(419, 430);
    clientArea->setFont(windowFont(11));
    clientArea->setAutoFillBackground(true);
    clientArea->setBackgroundRole(QPalette::Button);
    setCentralWidget(clientArea);

    Bevel1 = new QFrame(clientArea);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Bevel1->setGeometry(5, 4, 409, 322);

    btnScale = pictureButton(clientArea, "btnScale", 40, Picture::scale);
    btnFwdUnits = pictureButton(clientArea, "btnFwdUnits", 117, Picture::fwdUnits);
    btnRflUnits = pictureButton(clientArea, "btnRflUnits", 193, Picture::rflUnits);
    btnElemType = pictureButton(clientArea, "btnElemType", 270, Picture::elemType);
    btnAvgPeak = pictureButton(clientArea, "btnAvgPeak", 346, Picture::avgPeak);

    btnSetup = new QPushButton(QStringLiteral("KNT Setup"), clientArea);
    btnSetup->setObjectName(QStringLiteral("btnSetup"));
    btnSetup->setGeometry(344, 288, 65, 33);
    btnSetup->setEnabled(false);

    btnOffset = new QPushButton(QStringLiteral("OffSet"), clientArea);
    btnOffset->setObjectName(QStringLiteral("btnOffset"));
    btnOffset->setGeometry(16, 272, 57, 25);
    btnOffset->hide();

    Logging = new QLabel(QStringLiteral("Logging"), clientArea);
    Logging->setObjectName(QStringLiteral("Logging"));
    Logging->setFont(windowFont(16));
    Logging->adjustSize();
    Logging->move(336, 104);
    Logging->hide();

    // The display area: the channel's cycle keeps the model of its texts and annunciators,
    // the panel draws it over the bevel after each tick.
    // The data log counts the samples of the data state and writes its records from them.
    displayCycle.samples.subscribe(logControl);
    panelView = std::make_unique<PanelView>(clientArea, displayCycle.model());
    // The alarms look at every tick's sample after the log; the panel shows their colours.
    alarms = std::make_unique<MainWindowAlarms>(
        MainWindowAlarms::Window{*panelView, displayCycle, this, regional, openProgramSettings});
    displayCycle.samples.subscribe(*alarms);

    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    File1 = MainMenu1->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    OpenLog1 = menuItem(File1, "OpenLog1", QStringLiteral("&Open Log..."));
    OpenLog1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    N3 = separator(File1, "N3");
    Exit1 = menuItem(File1, "Exit1", QStringLiteral("E&xit"));

    Logging1 = MainMenu1->addMenu(QStringLiteral("&Logging"));
    Logging1->setObjectName(QStringLiteral("Logging1"));
    Active1 = menuItem(Logging1, "Active1", QStringLiteral("&Active?"));
    Active1->setCheckable(true);
    N1 = separator(Logging1, "N1");
    Frequency1 = menuItem(Logging1, "Frequency1", QStringLiteral("F&requency..."));
    LogFile1 = menuItem(Logging1, "LogFile1", QStringLiteral("L&og File..."));

    Setup1 = MainMenu1->addMenu(QStringLiteral("&Comm"));
    Setup1->setObjectName(QStringLiteral("Setup1"));
    comGroup = new QActionGroup(this);
    comGroup->setObjectName(QStringLiteral("comGroup"));
    // Radio items, but clicking the marked one unmarks it: at most one, possibly none.
    comGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    COM11 = menuItem(Setup1, "COM11", QStringLiteral("COM&1"));
    COM21 = menuItem(Setup1, "COM21", QStringLiteral("COM&2"));
    COM31 = menuItem(Setup1, "COM31", QStringLiteral("COM&3"));
    COM41 = menuItem(Setup1, "COM41", QStringLiteral("COM&4"));
    N4 = separator(Setup1, "N4");
    Ports1 = menuItem(Setup1, "Ports1", QStringLiteral("&Ports..."));
    ReconnectAutomatically1 = menuItem(Setup1, "ReconnectAutomatically1", QStringLiteral("Reconnect &Automatically"));
    ReconnectAutomatically1->setCheckable(true);
    OpentheLastPortatStart1 =
        menuItem(Setup1, "OpentheLastPortatStart1", QStringLiteral("Open the &Last Port at Start"));
    OpentheLastPortatStart1->setCheckable(true);
    connect(OpentheLastPortatStart1, &QAction::toggled, this, [](bool on) { saveOpenLastPort(on); });

    View1 = MainMenu1->addMenu(QStringLiteral("&View"));
    View1->setObjectName(QStringLiteral("View1"));
    TrendandStatistics1 = menuItem(View1, "TrendandStatistics1", QStringLiteral("&Trend and Statistics"));
    TrendandStatistics1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    BigReadout1 = menuItem(View1, "BigReadout1", QStringLiteral("Big &Readout"));
    BigReadout1->setShortcut(QKeySequence(Qt::Key_F11));
    N5 = separator(View1, "N5");
    Alarms1 = menuItem(View1, "Alarms1", QStringLiteral("&Alarms..."));
    AcknowledgeAlarms1 = menuItem(View1, "AcknowledgeAlarms1", QStringLiteral("Acknowledge Alarms"));
    AcknowledgeAlarms1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));

    Help1 = MainMenu1->addMenu(QStringLiteral("&Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    VRXToolHelp1 = menuItem(Help1, "VRXToolHelp1", QStringLiteral("&VRXTool Help"));
    VRXToolHelp1->setStatusTip(QStringLiteral("Help File"));
    N2 = separator(Help1, "N2");
    About1 = menuItem(Help1, "About1", QStringLiteral("A&bout"));

    // Small aids: F1 for the help contents, Ctrl+Q for Exit, a tooltip on every key, picture
    // button and menu item.
    VRXToolHelp1->setShortcut(QKeySequence(Qt::Key_F1));
    Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    const std::pair<QWidget*, const char*> keyTips[] = {
        {btnScale, "Scale (the meter's key; no action here)"},
        {btnFwdUnits, "Fwd Units: the next unit for the forward readout"},
        {btnRflUnits, "Rfl Units: the next unit for the reflected readout"},
        {btnElemType, "Element Type (the meter's key; no action here)"},
        {btnAvgPeak, "Average / Peak (the meter's key; no action here)"},
        {btnSetup, "Open the setup editor: the meter's 20 sensor setups (while it reports No Sensor)"},
        {btnOffset, "Offset (no action here)"},
    };
    for (const auto& [key, tip] : keyTips) key->setToolTip(QString::fromUtf8(tip));
    const std::pair<QAction*, const char*> itemTips[] = {
        {OpenLog1, "Open a log file and show its readings in the Trend and Statistics window"},
        {Exit1, "Close VRXTool (Ctrl+Q)"},
        {Active1, "Switch logging to the log file on or off"},
        {Frequency1, "Choose how often a record is written to the log"},
        {LogFile1, "Choose the file the log is written to"},
        {Ports1, "Choose the device or network address each COM item opens"},
        {ReconnectAutomatically1, "Open a lost port again by itself once it is back"},
        {OpentheLastPortatStart1, "At each start, open again the COM port opened last, instead of asking for one"},
        {TrendandStatistics1, "Show the trend and the statistics of the readings"},
        {BigReadout1, "Show the readings large, to read across the room; F11 there: full screen (F11)"},
        {Alarms1, "Set limits on VSWR, return loss and power that raise an alarm, and what it does"},
        {AcknowledgeAlarms1, "Acknowledge the alarms showing now; a latched one clears (Ctrl+K)"},
        {VRXToolHelp1, "Open the help contents (F1)"},
        {About1, "The program's version and copyright"},
    };
    for (const auto& [item, tip] : itemTips) item->setToolTip(QString::fromUtf8(tip));
    for (QMenu* menu : {File1, Logging1, Setup1, View1, Help1}) menu->setToolTipsVisible(true);
    connect(Setup1, &QMenu::aboutToShow, this, &TfrmMain::showComDevices);
    showComDevices();

    // A checkable QAction flips its mark before it reports the click; the handlers decide
    // the mark themselves, so they get the item as it was before the click.
    auto handMarked = [this](QAction* item, void (TfrmMain::*handler)()) {
        connect(item, &QAction::triggered, this, [this, item, handler](bool checked) {
            item->setChecked(!checked);
            runHandler([&] { (this->*handler)(); });
        });
    };
    const std::pair<QAction*, void (TfrmMain::*)()> comItems[] = {{COM11, &TfrmMain::COM11Click},
                                                                  {COM21, &TfrmMain::COM21Click},
                                                                  {COM31, &TfrmMain::COM31Click},
                                                                  {COM41, &TfrmMain::COM41Click}};
    for (const auto& [item, handler] : comItems) {
        item->setCheckable(true);
        comGroup->addAction(item);
        handMarked(item, handler);
    }
    handMarked(Active1, &TfrmMain::Active1Click);
    handMarked(ReconnectAutomatically1, &TfrmMain::ReconnectAutomatically1Click);

    auto handle = [this](auto* sender, auto signal, void (TfrmMain::*handler)()) {
        connect(sender, signal, this, [this, handler] { runHandler([&] { (this->*handler)(); }); });
    };
    handle(Exit1, &QAction::triggered, &TfrmMain::Exit1Click);
    handle(Ports1, &QAction::triggered, &TfrmMain::Ports1Click);
    handle(Frequency1, &QAction::triggered, &TfrmMain::Frequency1Click);
    handle(LogFile1, &QAction::triggered, &TfrmMain::LogFile1Click);
    handle(OpenLog1, &QAction::triggered, &TfrmMain::OpenLog1Click);
    handle(TrendandStatistics1, &QAction::triggered, &TfrmMain::TrendandStatistics1Click);
    handle(BigReadout1, &QAction::triggered, &TfrmMain::BigReadout1Click);
    handle(Alarms1, &QAction::triggered, &TfrmMain::Alarms1Click);
    handle(AcknowledgeAlarms1, &QAction::triggered, &TfrmMain::AcknowledgeAlarms1Click);
    handle(VRXToolHelp1, &QAction::triggered, &TfrmMain::VRXToolHelp1Click);
    handle(About1, &QAction::triggered, &TfrmMain::About1Click);
    handle(btnFwdUnits, &QPushButton::clicked, &TfrmMain::btnFwdUnitsClick);
    handle(btnRflUnits, &QPushButton::clicked, &TfrmMain::btnRflUnitsClick);
    handle(btnSetup, &QPushButton::clicked, &TfrmMain::btnSetupClick);

    // No resizing: the window is exactly the menu bar over the client area.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    move(17, 28);

    connect(qApp, &QGuiApplication::focusWindowChanged, this, &TfrmMain::focusWindowChanged);

    // The channel ticks (from its creation); the panel follows each tick.
    displayTimer = &channel.displayTimer();
    displayTimer->setObjectName(QStringLiteral("displayTimer"));
    channel.core().onTicked = [this] { renderTick(); };
    connect(&channel, &MeterChannel::portLost, this, &TfrmMain::commPortLost);
    connect(&channel, &MeterChannel::connectFailed, this, &TfrmMain::commConnectFailed);
    connect(&channel, &MeterChannel::reconnecting, this, &TfrmMain::commReconnecting);
    connect(&channel, &MeterChannel::reconnected, this, &TfrmMain::commReconnected);
    connect(&channel, &MeterChannel::anotherDevice, this, &TfrmMain::commAnotherDevice);

    // Logging: "&Active?" and the "Logging" label show whether logging is on.
    logControl.onIndicatorChanged = [this](bool on) {
        Active1->setChecked(on);
        Logging->setVisible(on);
        showLoggingTip();
        // Switched on, logControl has just opened the file named now.
        alarms->loggingSwitched(on, logControl.logFileName);
    };
    // The log's writer thread reports a failure; the report is acted on here, on the
    // window's thread.
    logControl.setReportWake([this] {
        QMetaObject::invokeMethod(
            this, [this] { runHandler([&] { logControl.deliverReports(); }); }, Qt::QueuedConnection);
    });
    chooseLogFrequency = [](int timesIndex, int perHour) -> std::optional<LogFrequencyChoice> {
        TfrmLogFreq* dialog = logFreqForm();
        if (!dialog) return std::nullopt;
        return dialog->chooseFrequency(timesIndex, perHour);
    };
    chooseLogFile = [this] { return saveLogDialog()->chooseLogFile(); };

    alarms->loadSettings();

    FormCreate();
}

TfrmMain::~TfrmMain() {
    // The channel outlives the window: nothing of the window may be reached from its ticks.
    channel.core().onTicked = nullptr;
    // Logging: logControl closes a log file that is still open.
    displayCycle.samples.unsubscribe(logControl);
    displayCycle.samples.unsubscribe(*alarms);
}

QAction* TfrmMain::comItem(int n) const {
    switch (n) {
        case 1: return COM11;
        case 2: return COM21;
        case 3: return COM31;
        case 4: return COM41;
        default: return nullptr;
    }
}

void TfrmMain::addOtherForm(QWidget* form) { otherForms_.emplace_back(form); }

void TfrmMain::FormCreate() {
    // Help: set the application's help file to "Orvelo Help.chm" beside the program.
    setHelpFile(programHelpFile());
}

void TfrmMain::FormActivate() {
    for (int n = 1; n <= 4; ++n)
        if (comItem(n)->isChecked()) return;
    showMessage("Please select a serial port with the Comm menu item to enable communications with the VRX.",
                "Select Serial Port");
}

void TfrmMain::firstActivation() {
    if (OpentheLastPortatStart1->isChecked() && comItem(lastPort_)) {
        bool anyMarked = false;
        for (int n = 1; n <= 4; ++n) anyMarked = anyMarked || comItem(n)->isChecked();
        // As a click on the item: a port that fails to open has told the user why, and the
        // prompt follows.
        if (!anyMarked) runHandler([&] { comClick(lastPort_); });
    }
    FormActivate();
}

void TfrmMain::FormCloseQuery(bool& CanClose) {
    logControl.FormCloseQuery();
    // Help: tell the viewer to quit while the application's help file is the program's own.
    helpCloseStep();
    CanClose = true;
}

void TfrmMain::FormClose() {
    // Help: the same help step as in FormCloseQuery.
    helpCloseStep();
    QCoreApplication::quit();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
}

void TfrmMain::Exit1Click() { close(); }

void TfrmMain::COM11Click() { comClick(1); }
void TfrmMain::COM21Click() { comClick(2); }
void TfrmMain::COM31Click() { comClick(3); }
void TfrmMain::COM41Click() { comClick(4); }

void TfrmMain::comClick(int n) {
    QAction* item = comItem(n);
    auto enableOthers = [&](bool enabled) {
        for (int k = 1; k <= 4; ++k)
            if (k != n) comItem(k)->setEnabled(enabled);
    };
    if (item->isChecked()) {
        item->setChecked(false);
        enableOthers(true);
        channel.closePort();  // also ends the retries of a lost port
        setCaptionLine({});
    } else if (const OpenOutcome outcome = channel.openPort(n)) {
        openFailures_[static_cast<std::size_t>(n)] = {};
        showComDevices();
        item->setChecked(true);
        enableOthers(false);
        if (std::exchange(lastPort_, n) != n) saveLastPort(n);
    } else {
        // The box's text is fixed and names neither device nor reason: the item's tip does.
        openFailures_[static_cast<std::size_t>(n)] = {channel.addressForCom(n).toStdString(), outcome.why};
        showComDevices();
        // A failure nobody expected goes to the standard error box and leaves the menu as it
        // was, unreset.
        if (outcome.kind == OpenOutcome::Kind::failed) throw std::runtime_error(outcome.text);
        showMessage(outcome.text, outcome.caption);
        for (int k = 1; k <= 4; ++k) comItem(k)->setChecked(false);
    }
    channel.resetLink();
}

void TfrmMain::unmarkComItems() {
    for (int k = 1; k <= 4; ++k) {
        comItem(k)->setChecked(false);
        comItem(k)->setEnabled(true);
    }
}

void TfrmMain::commConnectFailed(const QString& /*address: named in the message*/, const QString& message) {
    showMessage(message.toStdString(), networkErrorCaption);
    unmarkComItems();
}

void TfrmMain::setCaptionLine(const QString& line) {
    setWindowTitle(line.isEmpty() ? windowCaption : windowCaption + QStringLiteral(" - ") + line);
}

void TfrmMain::commReconnecting(const QString& address, const QString& reason) {
    int n = 0;
    for (int k = 1; k <= 4 && n == 0; ++k)
        if (comItem(k)->isChecked()) n = k;
    const QString port = n > 0 ? QStringLiteral("COM%1").arg(n) : address;
    setCaptionLine(reason.isEmpty() ? QStringLiteral("%1 lost, reconnecting to %2...").arg(port, address)
                                    : QStringLiteral("%1 lost (%2), reconnecting to %3...").arg(port, reason, address));
}

void TfrmMain::commReconnected(const QString& /*address*/) { setCaptionLine({}); }

void TfrmMain::commAnotherDevice(const QString& address, const QString& other, const QString& expected) {
    int n = 0;
    for (int k = 1; k <= 4 && n == 0; ++k)
        if (comItem(k)->isChecked()) n = k;
    const QString port = n > 0 ? QStringLiteral("COM%1").arg(n) : address;
    setCaptionLine(QStringLiteral("%1 lost, %2 is another adapter now (%3), waiting for %4...")
                       .arg(port, address, other, expected));
}

void TfrmMain::Ports1Click() {
    if (editPorts) editPorts();
}

void TfrmMain::ReconnectAutomatically1Click() {
    const bool on = !ReconnectAutomatically1->isChecked();
    ReconnectAutomatically1->setChecked(on);
    saveReconnectAutomatically(on);
    const bool wasRetrying = channel.isReconnecting();
    channel.setAutoReconnect(on);
    if (!on && wasRetrying) {
        // The port is closed now, as it would have been at the loss.
        unmarkComItems();
        setCaptionLine({});
        channel.resetLink();
    }
}

void TfrmMain::commPortLost(const QString& device, const QString& reason) {
    unmarkComItems();
    if (device.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive)) {
        showMessage("The connection to the meter at " + device.toStdString() + " has ended (" +
                        (reason.isEmpty() ? std::string("network error") : reason.toStdString()) +
                        ") and the port has been closed. Select a port with the Comm menu item to "
                        "communicate with the VRX again.",
                    "Network Meter Lost");
        return;
    }
    showMessage("The serial port device " + device.toStdString() +
                    " is no longer there (unplugged?) and has been closed. Select a serial port with "
                    "the Comm menu item to communicate with the VRX again.",
                "Serial Port Lost");
}

void TfrmMain::Active1Click() { logControl.Active1Click(); }

TLogSaveDialog* TfrmMain::saveLogDialog() {
    // Made on first use rather than with the window: a QFileDialog with its file system
    // model and icons costs about 3 MB and a fifth of the start-up (measured by the bench).
    // Kept afterwards, so it opens where the user left it.
    if (!dlgSaveLog) {
        dlgSaveLog = new TLogSaveDialog(this);
        // It first opens in the folder of the last log file chosen in an earlier run.
        if (!logFolder_.isEmpty() && QDir(logFolder_).exists()) dlgSaveLog->setDirectory(logFolder_);
    }
    return dlgSaveLog;
}

void TfrmMain::Frequency1Click() {
    const int timesIndex = logControl.logTimesIndex;
    const int perHour = logControl.logPerHour;
    logControl.Frequency1Click(chooseLogFrequency);
    if (logControl.logTimesIndex != timesIndex || logControl.logPerHour != perHour)
        saveLogFrequency(logControl.logTimesIndex, logControl.logPerHour);
}

void TfrmMain::LogFile1Click() {
    logControl.LogFile1Click([this]() -> std::optional<std::string> {
        std::optional<std::string> path = chooseLogFile ? chooseLogFile() : std::nullopt;
        if (path && !path->empty()) rememberLogFolder(*path);
        return path;
    });
}

void TfrmMain::rememberLogFolder(const std::string& path) {
    const QString folder = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absolutePath();
    if (folder == logFolder_) return;
    logFolder_ = folder;
    saveLogFolder(folder);
}

void TfrmMain::restoreSettings(const ShellSettings& saved) {
    displayCycle.restoreUnits(saved.fwdUnit, saved.rflUnit);
    if (saved.logTimesIndex >= 0 || saved.logPerHour >= 0)
        logControl.setFrequency(saved.logTimesIndex, saved.logPerHour);
    logFolder_ = saved.logFolder;
    lastPort_ = saved.lastPort;
    const QSignalBlocker quiet(OpentheLastPortatStart1);  // taken back, not changed: nothing to save
    OpentheLastPortatStart1->setChecked(saved.openLastPort);
}

void TfrmMain::TrendandStatistics1Click() { showMonitor(); }

void TfrmMain::BigReadout1Click() { showBigReadout(); }

void TfrmMain::OpenLog1Click() { openLogInMonitor(); }

void TfrmMain::Alarms1Click() { alarms->editSettings(); }

void TfrmMain::AcknowledgeAlarms1Click() { alarms->acknowledge(); }

void TfrmMain::VRXToolHelp1Click() {
    // Help: open the application's help file at its contents.
    showHelpContents();
}

void TfrmMain::About1Click() {
    // About: show frmAbout modally.
    TfrmAbout* about = aboutForm();
    if (!about) return;
    about->refreshVersionTexts();
    about->exec();
}

void TfrmMain::displayTimerTimer() { channel.core().displayTimerTimer(); }

void TfrmMain::renderTick() {
    panelView->render(displayCycle.model());
    panelRendered_ = true;
    const PanelButtons& buttons = displayCycle.buttons();
    btnSetup->setVisible(buttons.setupVisible);
    btnSetup->setEnabled(buttons.setupEnabled);
    btnOffset->setVisible(buttons.offsetVisible);
    if (logControl.activeChecked()) showLoggingTip();
}

void TfrmMain::showLoggingTip() {
    const std::uint64_t n = logControl.recordsSinceSwitchOn();
    const QString tip = QStringLiteral("Logging to %1\n%2 %3 written since logging was switched on")
                            .arg(QFile::decodeName(QByteArray::fromStdString(logControl.loggingPath())))
                            .arg(n)
                            .arg(n == 1 ? QStringLiteral("record") : QStringLiteral("records"));
    if (Logging->toolTip() != tip) Logging->setToolTip(tip);
}

void TfrmMain::showComDevices() {
    for (int n = 1; n <= 4; ++n) {
        const std::string address = channel.addressForCom(n).toStdString();
        QString tip = address.empty() ? QStringLiteral("COM%1").arg(n)
                                      : QStringLiteral("COM%1 opens %2").arg(n).arg(QString::fromStdString(address));
        // Kept while the item leads where it led when it failed.
        const OpenFailureNote& failed = openFailures_[static_cast<std::size_t>(n)];
        if (!failed.why.empty() && failed.address == address)
            tip += QStringLiteral(" (the last open failed: %1)").arg(QString::fromStdString(failed.why));
        comItem(n)->setToolTip(tip);
        comItem(n)->setStatusTip(tip);
    }
}

void TfrmMain::btnFwdUnitsClick() {
    displayCycle.btnFwdUnitsClick();
    saveReadoutUnits(displayCycle.fwdUnit, displayCycle.rflUnit);
}

void TfrmMain::btnRflUnitsClick() {
    displayCycle.btnRflUnitsClick();
    saveReadoutUnits(displayCycle.fwdUnit, displayCycle.rflUnit);
}

void TfrmMain::btnSetupClick() {
    // The editor borrows the link: no display tick and no data request while it is open,
    // and only the setup and error replies get through.
    channel.lendToEditor();
    if (TfrmSetup* editor = setupForm()) editor->show();
    hide();
}

// The first showing is the first activation, whether or not the window system hands the
// focus over at once (some refuse it to a newly started program).
void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!std::exchange(shownOnce_, true))
        // Not from inside the show: the prompt runs an event loop of its own.
        QMetaObject::invokeMethod(this, &TfrmMain::firstActivation, Qt::QueuedConnection);
}

// After that the main window counts as activated again only when the focus comes back from
// one of the program's own forms; a message box or a file dialog closing gives the focus
// back too, but must not bring up the port prompt once more.
void TfrmMain::focusWindowChanged(QWindow* window) {
    if (!window) return;  // between two windows, or another program has the focus
    QWindow* from = std::exchange(lastFocus_, window);
    if (window == windowHandle() && from != window && isOtherForm(from))
        QMetaObject::invokeMethod(this, &TfrmMain::FormActivate, Qt::QueuedConnection);
}

bool TfrmMain::isOtherForm(const QWindow* window) const {
    if (!window) return false;
    for (const auto& form : otherForms_)
        if (form && form->windowHandle() == window) return true;
    return false;
}

}  // namespace vrx
