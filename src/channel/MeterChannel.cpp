// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "channel/MeterChannel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>

#include "link/SerialDevices.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrx {

const char* const portNotFoundText = "Error setting COM Port!  Please select a different port.";
const char* const portNotFoundCaption = "Error";
const char* const portInUseText =
    "Selected COM port is already in use by another application.  Please close the other "
    "application and try again.";
const char* const portInUseCaption = "Port in Use";
const char* const portNameTooLongText = "The name of the serial device is too long: ";
const char* const networkErrorCaption = "Network Error";

namespace {

constexpr Detector allDetectors[] = {Detector::pktInterrogate, Detector::pktConfig, Detector::pktData,
                                     Detector::pktError, Detector::pktSetup};
enum class OpenFailure { notFound, inUse, nameTooLong, other };

// Before it opens a device QSerialPort takes the lock file "LCK.." followed by the device's
// path, without a leading "/dev/" and with "_" for each "/", in the lock folder. A path
// that makes that name longer than a file name may be cannot be locked, and Qt reports it
// as if another program held the lock.
bool lockNameTooLong(const QByteArray& path) {
    QByteArray name = path.startsWith("/dev/") ? path.mid(5) : path;
    name.replace('/', '_');
    return 5 + name.size() > NAME_MAX;
}

// errno of opening the device once more here, 0 when it opens now.
int probeOpen(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

// The device node a path leads to now, its links followed; empty when there is none.
std::string deviceNode(const QString& path) {
    std::error_code ec;
    const std::filesystem::path node = std::filesystem::canonical(QFile::encodeName(path).toStdString(), ec);
    return ec ? std::string() : node.string();
}

// A device node with nothing behind it (a serial port the PC does not have, such as the
// usual /dev/ttyS1 to /dev/ttyS3) exists but answers the open with one of these.
bool noHardware(int err) { return err == EIO || err == ENXIO || err == ENODEV; }

// QSerialPort reports a missing device as DeviceNotFoundError, and a device locked by
// another QSerialPort ("...while locking the device"), held in exclusive mode by another
// program (EBUSY) or not ours to open (EACCES) all as PermissionError, a node without
// hardware (EIO) as ResourceError. The lock text is Qt's own; the other texts come from
// strerror and follow the user's language, so the device is probed once more to read the
// errno itself.
OpenFailure classifyOpenFailure(QSerialPort::SerialPortError error, const QString& text, const QString& device,
                                std::string& reason, std::string& why) {
    reason = text.toStdString();
    const auto because = [&why](int err, const char* meaning) {
        why = std::string(std::strerror(err)) + ": " + meaning;
    };
    if (device.isEmpty()) {
        why = "no device is named for it";
        return OpenFailure::notFound;
    }
    if (error == QSerialPort::DeviceNotFoundError) {
        because(ENOENT, "there is no such device");
        return OpenFailure::notFound;
    }
    const QByteArray path = QFile::encodeName(device);
    if (error != QSerialPort::PermissionError) {
        const int err = probeOpen(path);
        if (noHardware(err)) {
            because(err, "no serial port answers at this device");
            return OpenFailure::notFound;
        }
        if (err != 0) reason = std::strerror(err);
        why = reason;
        return OpenFailure::other;
    }
    if (lockNameTooLong(path)) {
        why = "the name of its lock file would be longer than a file name may be";
        return OpenFailure::nameTooLong;
    }
    // The lock file is taken before the device is opened, and its name is not unique to
    // the device (/dev/pts/3 and /dev/pts_3 share it; other programs may hold a stale one):
    // a missing device whose lock name is held must still be reported as missing.
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 && errno == ENOENT) {
        because(ENOENT, "there is no such device");
        return OpenFailure::notFound;
    }
    if (text.contains(QLatin1String("lock"), Qt::CaseInsensitive)) {
        why = "another program holds its lock file";
        return OpenFailure::inUse;
    }
    const int err = probeOpen(path);
    if (err == 0) {  // free again now: someone held it a moment ago
        why = "another program held it";
        return OpenFailure::inUse;
    }
    if (err == EBUSY) {
        because(err, "another program holds it");
        return OpenFailure::inUse;
    }
    if (err == ENOENT || noHardware(err)) {
        because(err, err == ENOENT ? "there is no such device" : "no serial port answers at this device");
        return OpenFailure::notFound;
    }
    reason = std::strerror(err);
    why = reason;
    return OpenFailure::other;
}

}  // namespace

MeterChannel::MeterChannel(const RegionalSettings& regional, QObject* parent)
    : QObject(parent),
      core_(
          *this, dataPollTimer_, setupTimer_, displayTimer_,
          [this] { return static_cast<std::int64_t>(clock_.elapsed()); }, regional),
      listDevices_(systemSerialDevices),
      reconnect_(reconnectTimer_, {[this] { return retryDevicePresent(); }, [this] { attemptReconnect(); }}),
      serialGathering_(
          comPort,
          [this](const QByteArray& bytes) {
              acceptBytes(bytes);
              return !core_.link().framer().holding();
          },
          [this] { onPortError(QSerialPort::ReadError); }) {
    clock_.start();
    core_.link().transfer().setSettledHandler([this] {
        if (wait_) wait_->quit();
    });
    core_.onDataReply = [this] { emit dataReplyArrived(); };

    // The serial port is read by serialGathering_, one read per reply; it reports a device
    // that hangs up or fails to read as QSerialPort reports one that fails to be written.
    connect(&comPort, &QSerialPort::errorOccurred, this, &MeterChannel::onPortError);
    connect(&reconnectTimer_.timer(), &QTimer::timeout, this, [this] { reconnect_.timerTick(); });
    connect(&dataPollTimer_.timer(), &QTimer::timeout, this, [this] { core_.dataPollTimerTimer(); });
    connect(&setupTimer_.timer(), &QTimer::timeout, this, [this] { core_.setupTimerTimer(); });
    connect(&displayTimer_.timer(), &QTimer::timeout, this, [this] {
        core_.displayTimerTimer();
        checkPresence();
    });
    // A device that goes away under its name (its by-id link removed, the adapter pulled
    // out) is lost, also while nothing is read or written (a setup transfer waiting). The
    // name is looked for at every display tick, which wakes the program anyway, and by a
    // timer of its own only while the ticks stop (the setup editor has the link): two ticks
    // are at most 750 ms apart.
    presenceTimer_.setInterval(750);
    connect(&presenceTimer_, &QTimer::timeout, this, &MeterChannel::checkPresence);
    captureTimer_.setSingleShot(true);
    connect(&captureTimer_, &QTimer::timeout, this, [this] {
        core_.checkTimeouts();
        armCaptureTimer();
    });

    // The display tick runs from creation, looking for a meter while none is linked.
    core_.startTicks();
}

MeterChannel::~MeterChannel() {
    reconnect_.stop();
    if (net_) net_->close();
    serialGathering_.closing();
    if (comPort.isOpen()) comPort.close();
}

namespace {
QString comEntry(int n, const QString& saved) {
    if (n < 1 || n > 4) return {};
    const QByteArray name = QStringLiteral("VRXTOOL_COM%1").arg(n).toLatin1();
    const QByteArray fromEnv = qgetenv(name.constData());
    return QString::fromStdString(
        resolveComEntry(n, fromEnv.isEmpty() ? nullptr : fromEnv.constData(), saved.toStdString()).entry);
}
}  // namespace

QString MeterChannel::deviceForCom(int n) { return comEntry(n, {}); }

QString MeterChannel::addressForCom(int n) const {
    return comEntry(n, n >= 1 && n <= 4 ? comMapping_[n - 1] : QString());
}

void MeterChannel::setComMapping(int n, const QString& entry) {
    if (n >= 1 && n <= 4) comMapping_[n - 1] = entry.trimmed();
}

QString MeterChannel::comMapping(int n) const { return n >= 1 && n <= 4 ? comMapping_[n - 1] : QString(); }

OpenOutcome MeterChannel::openPort(int n) { return openEntry(n, addressForCom(n)); }

OpenOutcome MeterChannel::openAddress(const QString& entry) { return openEntry(0, entry); }

OpenOutcome MeterChannel::openEntry(int n, const QString& entry) {
    reconnect_.stop();
    for (Detector d : allDetectors) core_.link().framer().setEnabled(d, false);
    if (isOpen() || (net_ && net_->connecting())) {
        flushInBuffer();
        flushOutBuffer();
        closeDevice();
    }

    comNumber_ = n;
    device_ = entry;
    identity_ = {};
    OpenOutcome outcome;
    auto refuse = [&outcome](OpenOutcome::Kind kind, std::string text, const char* caption) {
        outcome.kind = kind;
        outcome.text = std::move(text);
        outcome.caption = caption;
    };
    if (looksLikeNetworkAddress(entry.toStdString())) {
        // The link comes up when the connection does (onConnected); until then isOpen() is
        // false and nothing is written.
        const PortAddressParse parsed = parsePortAddress(entry.toStdString());
        std::string noPort;
        if (parsed.address && !haveNetworkPort(noPort)) {
            closeDevice();
            outcome.why = noPort;
            refuse(OpenOutcome::Kind::refused,
                   (n > 0 ? "COM" + std::to_string(n) + " cannot be opened: " : std::string()) +
                       "network ports are not available: " + noPort + ".",
                   networkErrorCaption);
        } else if (parsed.address) {
            network_ = true;
            net_->connectTo(*parsed.address);
            outcome.kind = OpenOutcome::Kind::connecting;
        } else {
            closeDevice();
            outcome.why = parsed.reason;
            refuse(OpenOutcome::Kind::refused,
                   (n > 0 ? "COM" + std::to_string(n) + " leads nowhere: " : std::string()) + parsed.reason,
                   networkErrorCaption);
        }
        QCoreApplication::processEvents();
        return outcome;
    }

    serialNode_ = device_;
    comPort.setPortName(serialNode_);
    const bool opened = !device_.isEmpty() && comPort.open(QIODevice::ReadWrite);
    if (!opened) {
        const QSerialPort::SerialPortError error =
            device_.isEmpty() ? QSerialPort::DeviceNotFoundError : comPort.error();
        std::string reason;
        const OpenFailure failure = classifyOpenFailure(error, comPort.errorString(), device_, reason, outcome.why);
        comPort.clearError();
        const std::string device = device_.toStdString();
        closeDevice();
        if (failure == OpenFailure::other)
            refuse(OpenOutcome::Kind::failed,
                   "Cannot open the serial port " + device +
                       (n > 0 ? " (COM" + std::to_string(n) + ")" : std::string()) + ": " + reason,
                   "");
        else if (failure == OpenFailure::notFound)
            refuse(OpenOutcome::Kind::refused, portNotFoundText, portNotFoundCaption);
        else if (failure == OpenFailure::nameTooLong)
            refuse(OpenOutcome::Kind::refused, portNameTooLongText + device, portNotFoundCaption);
        else
            refuse(OpenOutcome::Kind::refused, portInUseText, portInUseCaption);
    } else {
        std::string reason;
        if (settleSerialPort(reason)) {
            identity_ = identifyDevice(deviceNode(device_), devices());
            linkUp(true);
        } else {
            closeDevice();
            outcome.why = "it does not take 9600 baud 8N1: " + reason;
            refuse(OpenOutcome::Kind::failed,
                   "Cannot set up the serial port " + device_.toStdString() + " for 9600 baud 8N1: " + reason, "");
        }
    }
    QCoreApplication::processEvents();
    return outcome;
}

bool MeterChannel::settleSerialPort(std::string& reason) {
    const bool settled = comPort.setBaudRate(QSerialPort::Baud9600) && comPort.setDataBits(QSerialPort::Data8) &&
                         comPort.setParity(QSerialPort::NoParity) && comPort.setStopBits(QSerialPort::OneStop) &&
                         comPort.setFlowControl(QSerialPort::NoFlowControl);
    if (!settled) {
        reason = comPort.errorString().toStdString();
        return false;
    }
    // A pseudo-terminal has no modem lines: Qt reports UnsupportedOperationError for
    // these two, which is no failure to open (onPortError ignores it).
    comPort.setDataTerminalReady(true);
    comPort.setRequestToSend(true);
    comPort.clearError();
    // Qt does not clear the device's buffers on open: bytes from before are stale.
    comPort.clear();
    return true;
}

// A port has just opened (or a connection just been made): the detectors search afresh.
// openPort enables all five; a reconnection keeps them as they were at the loss, so a setup
// editor that has the link keeps it (no data replies framed, no polling started under it).
void MeterChannel::linkUp(bool enableDetectors) {
    if (!network_) {
        serialGathering_.opened();
        presenceTimer_.start();
    }
    ++openGeneration_;
    lossPending_ = false;
    core_.link().framer().reset();
    if (enableDetectors)
        for (Detector d : allDetectors) core_.link().framer().setEnabled(d, true);
}

void MeterChannel::checkPresence() {
    if (!presenceTimer_.isActive()) return;  // no serial device open
    presenceTimer_.start();                  // counted from this look
    if (!network_ && comPort.isOpen() && ::access(QFile::encodeName(serialNode_).constData(), F_OK) != 0)
        scheduleLoss({});
}

void MeterChannel::onConnected() {
    const bool reconnecting = reconnect_.attempting();
    linkUp(!reconnecting || retryOpensAnew_);
    if (reconnecting) {
        reconnect_.attemptSucceeded();
        core_.resetLink();
        emit reconnected(device_);
        return;
    }
    // openPort's caller reset the link while nothing could be written: look for the meter now.
    core_.resetLink();
}

void MeterChannel::onConnectFailed(ConnectFailure /*failure: named in the message*/, const QString& message) {
    if (reconnect_.active()) {
        network_ = false;
        reconnect_.attemptFailed();
        return;
    }
    const QString address = device_;
    closeDevice();
    emit connectFailed(address, message);
}

void MeterChannel::closePort() {
    reconnect_.stop();
    closeDevice();
}

void MeterChannel::closeDevice() {
    // Closing drops every partial packet; the detectors keep their enabled flags. A loss
    // report still queued belongs to the port closed here.
    ++openGeneration_;
    presenceTimer_.stop();
    serialGathering_.closing();
    if (comPort.isOpen()) comPort.close();
    if (net_) net_->close();
    network_ = false;
    core_.link().framer().reset();
    armCaptureTimer();
    comNumber_ = 0;
}

bool MeterChannel::isOpen() const { return network_ ? net_->isOpen() : comPort.isOpen(); }

void MeterChannel::putString(std::string_view bytes) {
    if (network_) {
        net_->putString(bytes);
        return;
    }
    if (!comPort.isOpen()) throw std::runtime_error("Cannot write to the meter: the serial port is not open.");
    if (comPort.write(bytes.data(), static_cast<qint64>(bytes.size())) < 0) onPortError(QSerialPort::WriteError);
}

void MeterChannel::flushInBuffer() {
    if (network_)
        net_->flushInBuffer();
    else
        serialGathering_.discardInput();
    core_.link().framer().flush();
    armCaptureTimer();
}

void MeterChannel::flushOutBuffer() {
    if (network_)
        net_->flushOutBuffer();
    else if (comPort.isOpen())
        comPort.clear(QSerialPort::Output);
}

void MeterChannel::setAutoReconnect(bool on) {
    autoReconnect_ = on;
    if (!on && reconnect_.active()) closePort();
}

void MeterChannel::retryAddress(const QString& entry) {
    reconnect_.stop();
    closeDevice();
    retryCom_ = 0;
    retryEntry_ = entry;
    retryOpensAnew_ = true;
    device_ = entry;
    identity_ = {};
    anotherSaid_ = false;
    reconnect_.begin(looksLikeNetworkAddress(entry.toStdString()));
}

QString MeterChannel::retryEntry() const { return retryCom_ > 0 ? addressForCom(retryCom_) : retryEntry_; }

std::vector<SerialDeviceInfo> MeterChannel::devices() const {
    return listDevices_ ? listDevices_() : std::vector<SerialDeviceInfo>{};
}

bool MeterChannel::retryDevicePresent() {
    const QString entry = retryEntry();
    if (looksLikeNetworkAddress(entry.toStdString())) return true;
    if (!identity_.usb) {
        retryNode_ = entry;
        return ::access(QFile::encodeName(entry).constData(), F_OK) == 0;
    }
    const ReopenChoice choice = chooseReopen(identity_, deviceNode(entry), devices());
    if (choice.kind == ReopenChoice::Kind::open) {
        retryNode_ = QFile::decodeName(QByteArray::fromStdString(choice.path));
        return true;
    }
    if (choice.kind == ReopenChoice::Kind::another && !anotherSaid_) {
        anotherSaid_ = true;
        emit anotherDevice(entry, QString::fromStdString(choice.other), QString::fromStdString(identity_.describe()));
    }
    return false;
}

void MeterChannel::attemptReconnect() {
    const QString entry = retryEntry();
    device_ = entry;
    if (looksLikeNetworkAddress(entry.toStdString())) {
        const PortAddressParse parsed = parsePortAddress(entry.toStdString());
        std::string noPort;
        if (!parsed.address || !haveNetworkPort(noPort)) {
            reconnect_.attemptFailed();
            return;
        }
        network_ = true;
        net_->connectTo(*parsed.address);  // ends in onConnected or onConnectFailed
        return;
    }
    // Quietly: a device that is back but not yet ours to open (its permissions are set just
    // after it appears) is simply tried again a second later. The presence check has just
    // found where (the same adapter under another name, maybe).
    serialNode_ = retryNode_.isEmpty() ? entry : retryNode_;
    comPort.setPortName(serialNode_);
    std::string reason;
    if (!comPort.open(QIODevice::ReadWrite) || !settleSerialPort(reason)) {
        comPort.clearError();
        if (comPort.isOpen()) comPort.close();
        reconnect_.attemptFailed();
        return;
    }
    comNumber_ = retryCom_;
    // Started before the device was there (retryAddress): the first opening says what it is.
    if (!identity_.usb) identity_ = identifyDevice(deviceNode(retryNode_.isEmpty() ? entry : retryNode_), devices());
    linkUp(retryOpensAnew_);
    reconnect_.attemptSucceeded();
    core_.resetLink();
    emit reconnected(entry);
}

void MeterChannel::setDetectorEnabled(Detector d, bool enabled) {
    core_.link().framer().setEnabled(d, enabled);
    armCaptureTimer();
}

void MeterChannel::setMeasurementDetectorsEnabled(bool enabled) {
    core_.setMeasurementDetectorsEnabled(enabled);
    armCaptureTimer();
}

void MeterChannel::lendToEditor() {
    core_.lendToEditor();
    armCaptureTimer();
}

void MeterChannel::giveBack(const std::function<void()>& showOwner) {
    core_.giveBack(showOwner);
    armCaptureTimer();
}

void MeterChannel::onReadyRead() {
    // readyRead is not raised again while we are inside it: always take everything.
    acceptBytes(network_ ? net_->readAll() : comPort.readAll());
}

bool MeterChannel::haveNetworkPort(std::string& error) {
    if (!net_) {
        NetworkPort::Events events;
        events.connected = [this] { onConnected(); };
        events.connectFailed = [this](ConnectFailure failure, const QString& message) {
            onConnectFailed(failure, message);
        };
        events.readyRead = [this] { onReadyRead(); };
        events.lost = [this](const QString& reason) { scheduleLoss(reason); };
        net_ = makeNetworkPort(std::move(events), error);
    }
    return net_ != nullptr;
}

void MeterChannel::acceptBytes(const QByteArray& bytes) {
    try {
        core_.accept(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (...) {
        // A handler failed. Let the error reach the application's error box from a clean
        // event of our own rather than unwinding through QSerialPort's notifier.
        QMetaObject::invokeMethod(
            this, [e = std::current_exception()] { std::rethrow_exception(e); }, Qt::QueuedConnection);
    }
    armCaptureTimer();
}

void MeterChannel::armCaptureTimer() {
    const auto deadline = core_.deadline();
    if (!deadline) {
        captureTimer_.stop();
        return;
    }
    if (captureTimer_.isActive() && armedDeadline_ == *deadline) return;  // every read while holding
    armedDeadline_ = *deadline;
    const std::int64_t left = *deadline - static_cast<std::int64_t>(clock_.elapsed());
    captureTimer_.start(static_cast<int>(std::max<std::int64_t>(left, 0)) + 1);
}

void MeterChannel::onPortError(QSerialPort::SerialPortError error) {
    // DTR/RTS on a pseudo-terminal; and errors while opening are openPort's to report.
    if (error == QSerialPort::NoError || error == QSerialPort::UnsupportedOperationError) return;
    if (!comPort.isOpen()) return;
    // Any other error on an open port means it is gone. The reading reports an unplug as a
    // ReadError; Qt 6.7 and later report it as a ResourceError on the next write too, some
    // half a million times a second while the port stays "open", so close it once from a
    // queued call and ignore the rest.
    scheduleLoss({});
}

void MeterChannel::scheduleLoss(const QString& reason) {
    if (lossPending_) return;
    lossPending_ = true;
    lossReason_ = reason;
    const std::uint64_t generation = openGeneration_;
    QMetaObject::invokeMethod(
        this, [this, generation] { handlePortLost(generation); }, Qt::QueuedConnection);
}

void MeterChannel::handlePortLost(std::uint64_t generation) {
    lossPending_ = false;
    // Closed or reopened meanwhile. (The network port reports its loss already closed.)
    if (generation != openGeneration_ || (!network_ && !comPort.isOpen())) return;
    const QString device = device_;
    const QString reason = lossReason_;
    const bool network = network_;
    const int com = comNumber_;
    comPort.clearError();
    closeDevice();
    core_.portLost();
    if (autoReconnect_) {
        retryCom_ = com;
        retryEntry_ = device;
        retryOpensAnew_ = false;
        anotherSaid_ = false;
        reconnect_.begin(network);
        emit reconnecting(device, reason);
        return;
    }
    emit portLost(device, reason);
}

bool MeterChannel::getSetup(int n, std::string& line) {
    core_.link().transfer().beginGet(n);
    waitForTransfer();
    return core_.link().transfer().finishGet(line);
}

bool MeterChannel::storeSetup(int /*index: the number travels inside text*/, const std::string& text) {
    core_.link().transfer().beginStore(text);
    // Sleeps until the acknowledgement like the fetch does, rather than polling for it.
    waitForTransfer();
    return core_.link().transfer().finishStore();
}

void MeterChannel::waitForTransfer() {
    QEventLoop loop;
    struct Restore {
        QEventLoop*& slot;
        QEventLoop* outer;
        ~Restore() { slot = outer; }
    } restore{wait_, std::exchange(wait_, &loop)};
    while (core_.link().transfer().waiting()) {
        // Non-zero: the application is quitting, and every further exec() would return at
        // once without handling an event. The transfer ends there, unanswered.
        if (loop.exec() != 0) break;
    }
}

}  // namespace vrx
