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
#include "link/QtLinkTimer.h"

class QEventLoop;

namespace vrx {

// The texts openPort shows.
extern const char* const portNotFoundText;   // "Error setting COM Port!  Please ..."
extern const char* const portNotFoundCaption;
extern const char* const portInUseText;      // "Selected COM port is already in use ..."
extern const char* const portInUseCaption;

class TfrmComm : public QObject, private MeterPort {
    Q_OBJECT
public:
    explicit TfrmComm(MeterState& state, QObject* parent = nullptr);
    ~TfrmComm() override;

    // COMn: the device named by $VRXTOOL_COMn, else /dev/ttyS<n-1>.
    static QString deviceForCom(int n);

    // Opens COMn at 9600 8N1; true if open afterwards. A missing port and a port in use are
    // told to the user here and give false; any other failure throws std::runtime_error
    // naming the device and the reason.
    bool openPort(int n);
    // What openDevice found.
    enum class DeviceOpen { opened, notFound, inUse };
    // Opens `device` at 9600 8N1, for callers that name the device themselves (the logger).
    // A missing device and one in use give notFound and inUse without telling anyone; any
    // other failure throws std::runtime_error naming the device and the reason.
    DeviceOpen openDevice(const QString& device);
    void closePort();
    bool isOpen() const override;
    int comNumber() const { return comNumber_; }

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
    // An open port went away (adapter unplugged, other side closed). Emitted once; the port
    // is closed and the link lost by then.
    void portLost(QString device);

private:
    void putString(std::string_view bytes) override;
    void flushOutBuffer() override;

    void onReadyRead();
    void onPortError(QSerialPort::SerialPortError error);
    void handlePortLost(std::uint64_t generation);
    void armCaptureTimer();
    void closeDevice();
    void waitForTransfer();
    DeviceOpen openNamed(const QString& device, const std::string& label);

    QSerialPort comPort;
    QElapsedTimer clock_;
    QtLinkTimer dataPollTimer_;
    QtLinkTimer setupTimer_;
    QTimer captureTimer_;  // fires when a held packet's capture time runs out
    std::int64_t armedDeadline_ = 0;
    MeterLink link_;

    int comNumber_ = 0;
    QString device_;
    std::uint64_t openGeneration_ = 0;  // tells a stale queued loss report from a live one
    bool lossPending_ = false;
    QEventLoop* wait_ = nullptr;
};

}  // namespace vrx
