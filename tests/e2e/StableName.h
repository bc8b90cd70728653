// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stable name for the simulator's device, as udev keeps one under /dev/serial/by-id: a link
// that goes away when the device is unplugged and comes back, pointing at the new device, when
// it is plugged in again. A COM item pointed at it finds the replugged simulator and never a
// /dev/pts/N that the kernel has meanwhile handed to another program's pseudo-terminal.

#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <system_error>

#include "SimHarness.h"

namespace vrx::e2e {

class StableName {
public:
    explicit StableName(SimHarness& sim) : sim_(sim), link_(dir_.filePath(QStringLiteral("vrx-meter")).toStdString()) {
        point();
    }
    const std::string& path() const { return link_; }

    void unplug() {
        std::error_code ec;
        std::filesystem::remove(link_, ec);
        sim_.unplug();
    }
    bool replug() {
        if (!sim_.replug()) return false;
        point();
        return true;
    }

private:
    void point() {
        std::error_code ec;
        std::filesystem::remove(link_, ec);
        std::filesystem::create_symlink(sim_.slavePath(), link_, ec);
    }

    SimHarness& sim_;
    QTemporaryDir dir_;
    std::string link_;
};

}  // namespace vrx::e2e
