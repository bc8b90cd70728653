// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The serial port's reading, gathered per reply (ReadGathering). QSerialPort opens the device,
// sets the line, writes and reports its errors; the reading is done here, on its descriptor,
// through a notifier of our own: it is switched off at the first bytes of a reply, and
// everything that came is read in one go when the reply should be complete. A reply thus
// wakes the program twice (its first bytes, its end), however the line delivers it.
//
// QSerialPort itself reads nothing: its read buffer is one byte (setReadBufferSize(1)) and
// holds a byte put back into it, so at the first bytes that come it finds the buffer full and
// stops listening for good. Nothing ever takes that byte.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>

#include "link/ReadGathering.h"

namespace vrx {

class SerialGathering : public QObject {
    Q_OBJECT
public:
    // deliver: hands the bytes read to the link and says whether the framer holds an
    // unfinished packet afterwards. lost: reading failed, or the device hung up.
    SerialGathering(QSerialPort& port, std::function<bool(const QByteArray&)> deliver, std::function<void()> lost);
    ~SerialGathering() override;

    // The port was opened: from now on it is read here.
    void opened();
    // Discards every received byte not yet delivered, in the device's queue too.
    void discardInput();
    // The port is closing: nothing is read any more.
    void closing();

private:
    enum class Read { some, none, failed };
    Read readAvailable();
    void onReadable();
    void readGathered();

    QSerialPort& port_;
    std::function<bool(const QByteArray&)> deliver_;
    std::function<void()> lost_;
    ReadGathering gathering_;
    QElapsedTimer clock_;
    QTimer timer_;
    QSocketNotifier notifier_;  // on the open port's descriptor
    QByteArray pending_;        // read, not yet delivered
};

}  // namespace vrx
