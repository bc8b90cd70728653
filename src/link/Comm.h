#pragma once
// The meter-link form: never shown. It owns the serial port, the packet framer and the
// link's two timers, and hands bytes, packets and ticks to the link logic (Framer,
// LinkProtocol, SetupTransfer), which acts back through the MeterPort and LinkTimer
// interfaces implemented here.

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/MeterState.h"
#include "link/Framer.h"
#include "link/LinkInterfaces.h"
#include "link/LinkProtocol.h"
#include "link/SetupTransfer.h"

class QEventLoop;

namespace vrx {

// LinkTimer over a QTimer. QTimer restarts on start() and on setInterval() even when
// nothing changes; the link relies on a running timer keeping its period in both cases.
class QtLinkTimer : public LinkTimer {
public:
    QtLinkTimer();
    void start() override;
    void stop() override;
    void setInterval(int ms) override;
    int interval() const override { return timer_.interval(); }
    bool isActive() const override { return timer_.isActive(); }
    QTimer& timer() { return timer_; }

private:
    QTimer timer_;
};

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
    void closePort();
    bool isOpen() const override;
    int comNumber() const { return comNumber_; }

    void resetLink() { protocol_.resetLink(); }
    void sendInterrogation() { protocol_.sendInterrogation(); }
    const LinkReadings& readings() const { return protocol_.readings(); }

    // Setup transfer: each writes its command and waits (events keep flowing, the thread
    // sleeps) for the reply, the meter's setup error, or 5 s. The caller keeps a second
    // transfer from starting meanwhile. Throw if the port is closed.
    bool getSetup(int n, std::string& line);
    bool storeSetup(int index, const std::string& text);

    // What the setup editor needs to borrow the link.
    void setDetectorEnabled(Detector d, bool enabled);
    bool detectorEnabled(Detector d) const { return framer_.enabled(d); }
    // pktInterrogate, pktConfig and pktData together.
    void setMeasurementDetectorsEnabled(bool enabled);
    LinkTimer& dataPollTimer() { return dataPollTimer_; }
    // Discards received bytes not yet delivered as packets.
    void flushInBuffer() override;

    // The link logic, for reading its state.
    const LinkProtocol& link() const { return protocol_; }
    const SetupTransfer& setupTransfer() const { return transfer_; }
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
    void onPacket(Detector d, const std::string& text);
    void armCaptureTimer();
    void closeDevice();
    void waitForTransfer();

    QSerialPort comPort;
    QElapsedTimer clock_;
    Framer framer_;
    QtLinkTimer dataPollTimer_;
    QtLinkTimer setupTimer_;
    QTimer captureTimer_;  // fires when a held packet's capture time runs out
    std::int64_t armedDeadline_ = 0;
    LinkProtocol protocol_;
    SetupTransfer transfer_;

    int comNumber_ = 0;
    QString device_;
    std::uint64_t openGeneration_ = 0;  // tells a stale queued loss report from a live one
    bool lossPending_ = false;
    QEventLoop* wait_ = nullptr;
};

}  // namespace vrx
