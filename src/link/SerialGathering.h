// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The serial port's reading, gathered per reply (ReadGathering): after the first bytes of a
// reply the port is left unread, so Qt stops listening to it, and everything that came is read
// in one go when the reply should be complete. QSerialPort keeps at most one byte of its own
// (setReadBufferSize(1)): with that byte unread it listens no further; reading it makes it
// listen again. The bytes the port's buffer does not hold are read from its descriptor.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QTimer>

#include <functional>

#include "link/ReadGathering.h"

namespace vrx {

class SerialGathering : public QObject {
    Q_OBJECT
public:
    // deliver: hands the bytes read to the link and says whether the framer holds an
    // unfinished packet afterwards. lost: reading failed (the device is gone).
    SerialGathering(QSerialPort& port, std::function<bool(const QByteArray&)> deliver, std::function<void()> lost);

    // The port was opened: from now on its reading is gathered.
    void opened();
    // The port was closed or its input discarded: nothing is being gathered.
    void reset();

private:
    void onReadyRead();
    void readGathered();

    QSerialPort& port_;
    std::function<bool(const QByteArray&)> deliver_;
    std::function<void()> lost_;
    ReadGathering gathering_;
    QElapsedTimer clock_;
    QTimer timer_;
};

}  // namespace vrx
