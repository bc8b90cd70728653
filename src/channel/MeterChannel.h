// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One meter's channel as the Qt programs hold it: the port (a serial device or a meter on
// the network), the link's timers, the display tick's timer and reconnection, all driving the
// channel's logic (ChannelCore), which acts back through the MeterPort and LinkTimer
// interfaces implemented here. No widgets: the window program hands one channel to its main
// window (the meter-link form frmComm of the window program is that channel), vrx-logger
// makes one per meter.
//
// Opening a port tells nobody anything: it returns an OpenOutcome, which the caller tells
// its user in its own way (a message box, a line on standard error).

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/MeterState.h"
#include "base/RegionalSettings.h"
#include "channel/ChannelCore.h"
#include "link/DeviceIdentity.h"
#include "link/LinkInterfaces.h"
#include "link/NetworkPort.h"
#include "link/PortAddress.h"
#include "link/QtLinkTimer.h"
#include "link/ReconnectPolicy.h"
#include "link/SerialGathering.h"

class QEventLoop;

namespace vrx {

// The texts of a refused opening.
extern const char* const portNotFoundText;  // "Error setting COM Port!  Please ..."
extern const char* const portNotFoundCaption;
extern const char* const portInUseText;  // "Selected COM port is already in use ..."
extern const char* const portInUseCaption;
// A device path too long to be locked; the path follows, the caption is portNotFoundCaption.
extern const char* const portNameTooLongText;  // "The name of the serial device is too long: "
extern const char* const networkErrorCaption;  // a network meter that cannot be reached

// How an opening went.
struct OpenOutcome {
    enum class Kind {
        opened,      // the serial device is open
        connecting,  // connecting to a network meter has begun
        refused,     // a failure the user is told of in a box: text, caption
        failed,      // a failure nobody expected (text names the device and the reason): the
                     // window program's standard error box
    };
    Kind kind = Kind::opened;
    std::string text;
    std::string caption;
    // A failure: why, in a few words (the errno's text and what it means here), for a place
    // beside the box whose text is fixed.
    std::string why;

    // Open, or on the way to it.
    explicit operator bool() const { return kind == Kind::opened || kind == Kind::connecting; }
};

class MeterChannel : public QObject, private MeterPort {
    Q_OBJECT
public:
    explicit MeterChannel(const RegionalSettings& regional = {}, QObject* parent = nullptr);
    ~MeterChannel() override;

    // The meter: its logic, its shared state, its display cycle and samples.
    ChannelCore& core() { return core_; }
    const ChannelCore& core() const { return core_; }
    MeterState& state() { return core_.state(); }
    const MeterState& state() const { return core_.state(); }
    DisplayCycle& cycle() { return core_.cycle(); }
    SampleStream& samples() { return core_.samples(); }

    // COMn: the device named by $VRXTOOL_COMn, else /dev/ttyS<n-1>.
    static QString deviceForCom(int n);
    // COMn as this program maps it: $VRXTOOL_COMn, else the entry set here (from the Ports
    // dialog), else /dev/ttyS<n-1>. A device path or tcp://host:port.
    virtual QString addressForCom(int n) const;
    void setComMapping(int n, const QString& entry);
    QString comMapping(int n) const;

    // Opens COMn at 9600 8N1. A missing port, a port in use, a name too long to lock and a
    // malformed network address are refused with the text to tell; any other failure is
    // `failed`, with a text naming the device and the reason.
    //
    // COMn mapped to tcp://host:port: `connecting` means connecting has begun (at most
    // TcpPort::connectTimeoutMs); isOpen() turns true once connected, and the link then
    // looks for the meter at once. A failure to connect is reported with connectFailed().
    virtual OpenOutcome openPort(int n);
    // The same for an address given directly (a device path or tcp://host:port), with no COM
    // item behind it (comNumber() stays 0).
    OpenOutcome openAddress(const QString& entry);
    // Also stops reconnecting.
    virtual void closePort();
    bool isOpen() const override;
    int comNumber() const { return comNumber_; }
    // Whether a network connection is being made for an openPort or openAddress.
    bool connecting() const { return net_ && net_->connecting() && !reconnect_.active(); }
    // The device path or network address last opened (or being connected to).
    const QString& address() const { return device_; }

    // Reconnection after a loss. Off (as at start): a loss closes the port and reports
    // portLost(). On: a loss reports reconnecting() instead, and the same COM item or
    // address is tried again (a device when its file is back, looked for once a second; a
    // network meter with a backoff from 1 s to 30 s) until it opens, which reports
    // reconnected() and runs the usual link-up, or until closePort() or
    // setAutoReconnect(false) ends the retries.
    virtual void setAutoReconnect(bool on);
    // Closes whatever is open and tries entry (a device path or tcp://host:port) on the
    // same schedule as after a loss, until it opens (reconnected()) or closePort(): for a
    // program that starts before its meter is there.
    void retryAddress(const QString& entry);
    bool autoReconnect() const { return autoReconnect_; }
    virtual bool isReconnecting() const { return reconnect_.active(); }
    // The COM item being retried (0 for an address opened directly or when not retrying).
    int reconnectingCom() const { return reconnect_.active() ? retryCom_ : 0; }
    const ReconnectPolicy& reconnectPolicy() const { return reconnect_; }
    // The USB adapter a serial path led to when it was opened (none for a pseudo-terminal or
    // a plain device). A reconnection opens only that adapter again, wherever it now
    // appears; a path without one is opened again as it is.
    const DeviceIdentity& deviceIdentity() const { return identity_; }
    // Where the channel learns the system's serial devices (QSerialPortInfo by default).
    void setDeviceLister(std::function<std::vector<SerialDeviceInfo>()> lister) { listDevices_ = std::move(lister); }

    virtual void resetLink() { core_.resetLink(); }
    void sendInterrogation() { core_.sendInterrogation(); }
    const LinkReadings& readings() const { return core_.readings(); }

    // Setup transfer: each writes its command and waits (events keep flowing, the thread
    // sleeps) for the reply, the meter's setup error, or 5 s. The caller keeps a second
    // transfer from starting meanwhile. Throw if the port is closed.
    bool getSetup(int n, std::string& line);
    bool storeSetup(int index, const std::string& text);

    // The loan of the link to the setup editor and its hand-back (ChannelCore).
    virtual void lendToEditor();
    void giveBack(const std::function<void()>& showOwner = {});

    void setDetectorEnabled(Detector d, bool enabled);
    bool detectorEnabled(Detector d) const { return core_.link().framer().enabled(d); }
    // pktInterrogate, pktConfig and pktData together.
    void setMeasurementDetectorsEnabled(bool enabled);
    LinkTimer& dataPollTimer() { return dataPollTimer_; }
    // The display tick's timer (500 ms from creation, placed after the data replies).
    QTimer& displayTimer() { return displayTimer_.timer(); }
    // Discards received bytes not yet delivered as packets.
    void flushInBuffer() override;

    // The link logic, for reading its state.
    const LinkProtocol& link() const { return core_.link().protocol(); }
    const SetupTransfer& setupTransfer() const { return core_.link().transfer(); }
    LinkTimer& setupTimer() { return setupTimer_; }

signals:
    // A data reply has been handled (its readings, if any, are in readings()).
    void dataReplyArrived();
    // An open port went away (adapter unplugged, other side closed, network failed).
    // Emitted once; the port is closed and the link lost by then. reason: for a network
    // meter what ended the connection, empty for a serial device.
    void portLost(QString device, QString reason);
    // Connecting to a network meter for openPort/openAddress failed; the port is closed.
    // message: what to tell the user (caption networkErrorCaption).
    void connectFailed(QString address, QString message);
    // With reconnection on: the port was lost and is being retried (the link is lost).
    void reconnecting(QString address, QString reason);
    // A retry opened the port again; the link looks for the meter as after openPort.
    void reconnected(QString address);
    // While retrying: the device now at address is not the adapter that was lost (other
    // describes it, expected the lost one), so it is left alone. Once per loss.
    void anotherDevice(QString address, QString other, QString expected);

private:
    void putString(std::string_view bytes) override;
    void flushOutBuffer() override;

    OpenOutcome openEntry(int n, const QString& entry);
    bool settleSerialPort(std::string& reason);
    void linkUp(bool enableDetectors);
    void checkPresence();
    void onConnected();
    void onConnectFailed(ConnectFailure failure, const QString& message);
    QString retryEntry() const;
    bool retryDevicePresent();
    std::vector<SerialDeviceInfo> devices() const;
    void attemptReconnect();

    void onReadyRead();
    // net_, made on first use; false, with `error` saying why, when there is none.
    bool haveNetworkPort(std::string& error);
    void acceptBytes(const QByteArray& bytes);
    void onPortError(QSerialPort::SerialPortError error);
    void scheduleLoss(const QString& reason);
    void handlePortLost(std::uint64_t generation);
    void armCaptureTimer();
    void closeDevice();
    void waitForTransfer();

    QSerialPort comPort;
    // Made when a network address is first opened (NetworkPort.h).
    std::unique_ptr<NetworkPort> net_;
    bool network_ = false;  // the open (or opening) port is net_, not comPort
    QElapsedTimer clock_;
    QtLinkTimer dataPollTimer_;
    QtLinkTimer setupTimer_;
    QtLinkTimer displayTimer_;
    QTimer captureTimer_;   // fires when a held packet's capture time runs out
    QTimer presenceTimer_;  // runs while a serial device is open: looks whether it is still there
    QString serialNode_;    // the device node the serial port opened
    std::int64_t armedDeadline_ = 0;
    ChannelCore core_;

    int comNumber_ = 0;
    QString device_;
    QString comMapping_[4];
    std::uint64_t openGeneration_ = 0;  // tells a stale queued loss report from a live one
    bool lossPending_ = false;
    QString lossReason_;

    bool autoReconnect_ = false;
    int retryCom_ = 0;  // the COM item retried, re-resolved at each attempt; 0: retryEntry_
    QString retryEntry_;
    bool retryOpensAnew_ = false;  // retryAddress: on success all detectors on, as openPort
    std::function<std::vector<SerialDeviceInfo>()> listDevices_;
    DeviceIdentity identity_;
    QString retryNode_;         // what the presence check found to open
    bool anotherSaid_ = false;  // anotherDevice() told for this loss
    QtLinkTimer reconnectTimer_;
    ReconnectPolicy reconnect_;
    SerialGathering serialGathering_;
    QEventLoop* wait_ = nullptr;
};

}  // namespace vrx
