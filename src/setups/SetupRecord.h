// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One sensor setup of the meter. Fields are in setup-line order. In the editor a field may
// hold no value (a cell never filled, or emptied); a record decoded from a line has a value
// in every field but the numbers the line left empty. Text is 8-bit and passes unchanged,
// control characters excepted (no field holds one). A non-empty password means locked.

#include <optional>
#include <string>

namespace vrx {

constexpr int setupCount = 20;

struct TSetupRecord {
    std::optional<std::string> name;
    std::optional<bool> protect;
    std::optional<double> cableLoss;
    std::optional<double> attenuatorLoss;
    std::optional<double> connectorLoss;
    std::optional<double> couplerOffset;
    std::optional<std::string> freqRange;
    std::optional<std::string> sensorType;
    std::optional<std::string> elementTypes;
    std::optional<double> fwdScale;
    std::optional<std::string> comments;
    std::optional<std::string> password;

    bool operator==(const TSetupRecord&) const = default;
};

}  // namespace vrx
