// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "setups/SetupRules.h"

namespace vrx {

const char* const setupRangeErrorText = "Please enter a positve value not greater than 100";
const char* const setupRangeErrorCaption = "Value Out Of Range";
const char* const setupSumErrorText = "The sum of all losses and offset can not be greater than 100";
const char* const setupSumErrorCaption = "Total Out Of Range";

bool setupLossSumOverLimit(const SetupLossRow& values) {
    // Each value is taken to single precision, the four are added without intermediate
    // rounding and only the sum is rounded to single precision. That is what lets
    // 33.33 + 33.33 + 33.34 pass while 100 + 0.001 does not. long double holds the exact sum
    // of four floats of the editor's range, so only the final rounding counts.
    long double sum = 0.0L;
    for (const auto& v : values) sum += static_cast<float>(v.value_or(0.0));
    return static_cast<float>(sum) > 100.0f;
}

SetupEditOutcome validateSetupEdit(const SetupLossGrid& before, int col, int row, std::optional<double> newValue,
                                   const SetupLockedRows& locked) {
    SetupEditOutcome out;
    out.value = newValue;
    out.grid = before;
    if (!isLossColumn(col) || row < 0 || row >= setupCount) return out;
    out.examined = true;

    if (newValue && (*newValue < 0.0 || *newValue > 100.0)) {
        out.value = 0.0;
        out.messages.push_back({setupRangeErrorText, setupRangeErrorCaption});
    }
    auto& edited = out.grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(col - firstLossColumn)];
    edited = out.value;

    for (int r = 0; r < setupCount; ++r) {
        if (r != row && locked[static_cast<std::size_t>(r)]) continue;
        auto& values = out.grid[static_cast<std::size_t>(r)];
        if (!setupLossSumOverLimit(values)) continue;
        values.fill(0.0);
        out.zeroedRows.push_back(r);
        out.messages.push_back({setupSumErrorText, setupSumErrorCaption});
    }
    out.value = edited;
    return out;
}

std::optional<SetupLockChange> setupLockDecision(bool rowLocked, const std::optional<std::string>& storedPassword,
                                                 const std::optional<std::string>& entered) {
    if (!entered) return std::nullopt;
    if (!rowLocked) return SetupLockChange{*entered, !entered->empty()};
    if (*entered == storedPassword.value_or(std::string())) return SetupLockChange{std::string(), false};
    return std::nullopt;
}

}  // namespace vrx
