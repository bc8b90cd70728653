#pragma once
// The meter-link form: never shown. It owns the serial port and the link's timers, and
// hands bytes and ticks to the link logic (MeterLink), which acts back through the
// MeterPort and LinkTimer interfaces implemented here.

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/MeterState.h"
#include "link/LinkInterfaces.h"
#include "link/MeterLink.h"
#include "link/PortAddress.h"
#include "link/QtLinkTimer.h"
#include "link/SerialGathering.h"
#include "link/ReconnectPolicy.h"
#include "link/TcpPort.h"

class QEventLoop;

namespace vrx {

// The texts openPort shows.
extern const char* const portNotFoundText;   // "Error setting COM Port!  Please ..."
extern const char* const portNotFoundCaption;
extern const char* const portInUseText;      // "Selected COM port is already in use ..."
extern const char* const portInUseCaption;
// A device path too long to be locked; the path follows, the caption is portNotFoundCaption.
extern const char* const portNameTooLongText;  // "The name of the serial device is too long: "
extern const char* const networkErrorCaption;  // a network meter that cannot be reached

class TfrmComm : public QObject, private MeterPort {
    Q_OBJECT
public:
    explicit TfrmComm(MeterState& state, QObject* parent = nullptr);
    ~TfrmComm() override;

    // COMn: the device named by $VRXTOOL_COMn, else /dev/ttyS<n-1>.
    static QString deviceForCom(int n);
    // COMn as this program maps it: $VRXTOOL_COMn, else the entry set here (from the Ports
    // dialog), else /dev/ttyS<n-1>. A device path or tcp://host:port.
    QString addressForCom(int n) const;
    void setComMapping(int n, const QString& entry);
    QString comMapping(int n) const;

    // Opens COMn at 9600 8N1; true if open afterwards. A missing port and a port in use are
    // told to the user here and give false; any other failure throws std::runtime_error
    // naming the device and the reason.
    //
    // COMn mapped to tcp://host:port: true means connecting has begun (at most
    // TcpPort::connectTimeoutMs); isOpen() turns true once connected, and the link then
    // looks for the meter at once. A failure to connect is told to the user and reported
    // with connectFailed(); a malformed address is told here and gives false.
    bool openPort(int n);
    // The same for an address given directly (a device path or tcp://host:port), with no COM
    // item behind it (comNumber() stays 0).
    bool openAddress(const QString& entry);
    // Also stops reconnecting.
    void closePort();
    bool isOpen() const override;
    int comNumber() const { return comNumber_; }
    // Whether a network connection is being made for an openPort or openAddress.
    bool connecting() const { return net_.connecting() && !reconnect_.active(); }
    // The device path or network address last opened (or being connected to).
    const QString& address() const { return device_; }

    // Reconnection after a loss. Off (as at start): a loss closes the port and reports
    // portLost(). On: a loss reports reconnecting() instead, and the same COM item or
    // address is tried again (a device when its file is back, looked for once a second; a
    // network meter with a backoff from 1 s to 30 s) until it opens, which reports
    // reconnected() and runs the usual link-up, or until closePort() or
    // setAutoReconnect(false) ends the retries.
    void setAutoReconnect(bool on);
    // Closes whatever is open and tries entry (a device path or tcp://host:port) on the
    // same schedule as after a loss, until it opens (reconnected()) or closePort(): for a
    // program that starts before its meter is there.
    void retryAddress(const QString& entry);
    bool autoReconnect() const { return autoReconnect_; }
    bool isReconnecting() const { return reconnect_.active(); }
    // The COM item being retried (0 for an address opened directly or when not retrying).
    int reconnectingCom() const { return reconnect_.active() ? retryCom_ : 0; }
    const ReconnectPolicy& reconnectPolicy() const { return reconnect_; }

    void resetLink() { link_.protocol().resetLink(); }
    void sendInterrogation() { link_.protocol().sendInterrogation(); }
    const LinkReadings& readings() const { return link_.protocol().readings(); }

    // Setup transfer: each writes its command and waits (events keep flowing, the thread
    // sleeps) for the reply, the meter's setup error, or 5 s. The caller keeps a second
    // transfer from starting meanwhile. Throw if the port is closed.
    bool getSetup(int n, std::string& line);
    bool storeSetup(int index, const std::string& text);

    // What the setup editor needs to borrow the link.
    void setDetectorEnabled(Detector d, bool enabled);
    bool detectorEnabled(Detector d) const { return link_.framer().enabled(d); }
    // pktInterrogate, pktConfig and pktData together.
    void setMeasurementDetectorsEnabled(bool enabled);
    LinkTimer& dataPollTimer() { return dataPollTimer_; }
    // Discards received bytes not yet delivered as packets.
    void flushInBuffer() override;

    // The link logic, for reading its state.
    const LinkProtocol& link() const { return link_.protocol(); }
    const SetupTransfer& setupTransfer() const { return link_.transfer(); }
    LinkTimer& setupTimer() { return setupTimer_; }

signals:
    // A data reply has been handled (its readings, if any, are in readings()).
    void dataReplyArrived();
    // An open port went away (adapter unplugged, other side closed, network failed).
    // Emitted once; the port is closed and the link lost by then. reason: for a network
    // meter what ended the connection, empty for a serial device.
    void portLost(QString device, QString reason);
    // Connecting to a network meter for openPort/openAddress failed; the user has been told
    // and the port is closed.
    void connectFailed(QString address);
    // With reconnection on: the port was lost and is being retried (the link is lost).
    void reconnecting(QString address, QString reason);
    // A retry opened the port again; the link looks for the meter as after openPort.
    void reconnected(QString address);

private:
    void putString(std::string_view bytes) override;
    void flushOutBuffer() override;

    bool openEntry(int n, const QString& entry);
    bool settleSerialPort(std::string& reason);
    void linkUp(bool enableDetectors);
    void onConnected();
    void onConnectFailed(ConnectFailure failure, const QString& message);
    QString retryEntry() const;
    bool retryDevicePresent() const;
    void attemptReconnect();

    void onReadyRead();
    void acceptBytes(const QByteArray& bytes);
    void onPortError(QSerialPort::SerialPortError error);
    void scheduleLoss(const QString& reason);
    void handlePortLost(std::uint64_t generation);
    void armCaptureTimer();
    void closeDevice();
    void waitForTransfer();

    QSerialPort comPort;
    TcpPort net_;
    bool network_ = false;  // the open (or opening) port is net_, not comPort
    QElapsedTimer clock_;
    QtLinkTimer dataPollTimer_;
    QtLinkTimer setupTimer_;
    QTimer captureTimer_;  // fires when a held packet's capture time runs out
    std::int64_t armedDeadline_ = 0;
    MeterLink link_;

    int comNumber_ = 0;
    QString device_;
    QString comMapping_[4];
    std::uint64_t openGeneration_ = 0;  // tells a stale queued loss report from a live one
    bool lossPending_ = false;
    QString lossReason_;

    bool autoReconnect_ = false;
    int retryCom_ = 0;       // the COM item retried, re-resolved at each attempt; 0: retryEntry_
    QString retryEntry_;
    bool retryOpensAnew_ = false;  // retryAddress: on success all detectors on, as openPort
    QtLinkTimer reconnectTimer_;
    ReconnectPolicy reconnect_;
    SerialGathering serialGathering_;
    QEventLoop* wait_ = nullptr;
    bool dataReplySeen_ = false;  // in the bytes being handled
};

}  // namespace vrx
