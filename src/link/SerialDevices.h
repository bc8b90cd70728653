// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The serial devices of this system as QSerialPortInfo reports them, with the names udev
// gives them under /dev/serial/by-id and /dev/serial/by-path.

#include <vector>

#include "link/PortChoices.h"

namespace vrx {

std::vector<SerialDeviceInfo> systemSerialDevices();

}  // namespace vrx
