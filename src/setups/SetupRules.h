// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editor's value rules for the three losses and the coupler offset, and the lock button's
// decisions, as plain functions over values taken from the grid. The grid (TfrmSetup's
// setupGridValidate / setupGridAction) reads the values, calls these, writes back the
// results and shows the messages through showMessage.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "setups/SetupRecord.h"

namespace vrx {

// Grid columns the value rules guard: cable loss, attenuator loss, connector loss and
// coupler offset.
constexpr int firstLossColumn = 2;
constexpr int lastLossColumn = 5;
constexpr bool isLossColumn(int col) { return col >= firstLossColumn && col <= lastLossColumn; }

// The four values of columns 2 to 5 of one row (index 0 is column 2); no value = empty cell.
using SetupLossRow = std::array<std::optional<double>, 4>;
// All 20 rows, row n - 1 holding setup n.
using SetupLossGrid = std::array<SetupLossRow, setupCount>;
// Which of the 20 rows are locked by a password.
using SetupLockedRows = std::array<bool, setupCount>;

// Messages of the rules, exactly as shown (misspelling included).
extern const char* const setupRangeErrorText;     // "Please enter a positve value not greater than 100"
extern const char* const setupRangeErrorCaption;  // "Value Out Of Range"
extern const char* const setupSumErrorText;       // "The sum of all losses and offset can not be greater than 100"
extern const char* const setupSumErrorCaption;    // "Total Out Of Range"

struct SetupRuleMessage {
    std::string text;
    std::string caption;
    bool operator==(const SetupRuleMessage&) const = default;
};

struct SetupEditOutcome {
    bool examined = false;                   // false: the column is not guarded, nothing below changed
    std::optional<double> value;             // what the edited cell stores (the edit is never refused)
    SetupLossGrid grid{};                    // columns 2..5 of every row after the rules, edited cell
                                             // included (set to value); zeroed rows hold four 0s
    std::vector<int> zeroedRows;             // rows set to 0 by the sum rule, ascending
    std::vector<SetupRuleMessage> messages;  // to show in this order
};

// Runs the value rules for an edit of cell (col, row) to newValue, with `before` the grid's
// values as they stand before the edit. Only columns 2..5 are examined.
// 1. Range: a new value below 0 or above 100 is replaced by 0, with the range message.
//    An empty new value is left as it is.
// 2. Sum, for the edited row and every unlocked row of 0..19, with the edit in place: the
//    four values (empty = 0) are each taken to single precision and added, the sum rounded
//    to single precision; above 100, the row's four values become 0 and the sum message is
//    added once for that row.
// Unlocked rows that were already over 100 before (read from a file) are reset by any
// guarded edit. A locked row is never changed by an edit elsewhere: its values reach the
// meter only as its password's owner left them.
SetupEditOutcome validateSetupEdit(const SetupLossGrid& before, int col, int row, std::optional<double> newValue,
                                   const SetupLockedRows& locked = {});

// True when the four values add up to more than 100 under the single-precision rule.
bool setupLossSumOverLimit(const SetupLossRow& values);

// ---- Lock button ----------------------------------------------------------------------

enum class SetupLockMode {
    lock,    // row unlocked: the dialog asks for the password twice
    unlock,  // row locked: the dialog asks once, pwdVerify and lblVerify hidden
};

// The dialog mode for the lock button of a row.
constexpr SetupLockMode setupLockModeFor(bool rowLocked) {
    return rowLocked ? SetupLockMode::unlock : SetupLockMode::lock;
}

// What the row becomes after the lock button's dialog.
struct SetupLockChange {
    std::string password;  // new value of the row's password cell
    bool locked = false;   // new lock state (setRowLocked)
    bool operator==(const SetupLockChange&) const = default;
};

// The lock button's decision. `entered` is pwdEnter's text when the dialog closed with OK,
// empty (std::nullopt) on Cancel; storedPassword is the row's password cell (no value
// counts as the empty text). Returns nothing when the row stays as it is:
// - lock mode, OK: the password cell takes the entry, also an empty one; the row locks only
//   when the entry is not empty;
// - unlock mode, OK with an entry equal to the stored password (exact, case-sensitive): the
//   row unlocks and the password cell becomes empty; any other entry changes nothing and
//   no message is shown;
// - Cancel: nothing changes.
std::optional<SetupLockChange> setupLockDecision(bool rowLocked, const std::optional<std::string>& storedPassword,
                                                 const std::optional<std::string>& entered);

}  // namespace vrx
