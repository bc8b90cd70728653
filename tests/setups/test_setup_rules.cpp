// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "setups/SetupRules.h"

#include <gtest/gtest.h>

namespace vrx {
namespace {

const SetupRuleMessage rangeMessage{"Please enter a positve value not greater than 100", "Value Out Of Range"};
const SetupRuleMessage sumMessage{"The sum of all losses and offset can not be greater than 100", "Total Out Of Range"};
constexpr std::optional<double> none;

struct RuleCase {
    const char* what;
    SetupLossGrid before;
    int col;
    int row;
    std::optional<double> newValue;
    std::optional<double> stored;  // what the edited cell keeps
    std::vector<int> zeroedRows;
    std::vector<SetupRuleMessage> messages;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.what; }

SetupLossGrid gridWith(std::initializer_list<std::pair<int, SetupLossRow>> rows) {
    SetupLossGrid g{};
    for (const auto& [r, values] : rows) g[static_cast<std::size_t>(r)] = values;
    return g;
}

class SetupValueRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(SetupValueRules, Table) {
    const RuleCase& c = GetParam();
    SCOPED_TRACE(c.what);
    const SetupEditOutcome out = validateSetupEdit(c.before, c.col, c.row, c.newValue);
    EXPECT_TRUE(out.examined);
    EXPECT_EQ(out.value, c.stored);
    EXPECT_EQ(out.zeroedRows, c.zeroedRows);
    EXPECT_EQ(out.messages, c.messages);

    // The grid after the rules: the edited cell holds the stored value, zeroed rows hold
    // four zeros, every other cell is as before.
    SetupLossGrid expected = c.before;
    expected[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.col - 2)] = c.stored;
    for (int r : c.zeroedRows) expected[static_cast<std::size_t>(r)].fill(0.0);
    EXPECT_EQ(out.grid, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, SetupValueRules,
    ::testing::Values(
        RuleCase{"150 is out of range", {}, 2, 0, 150.0, 0.0, {}, {rangeMessage}},
        RuleCase{"-1 is out of range", {}, 3, 4, -1.0, 0.0, {}, {rangeMessage}},
        RuleCase{"100 is accepted", {}, 2, 0, 100.0, 100.0, {}, {}},
        RuleCase{"0 is accepted", {}, 5, 19, 0.0, 0.0, {}, {}},
        RuleCase{"just above 100", {}, 4, 1, 100.0000001, 0.0, {}, {rangeMessage}},
        RuleCase{"an emptied cell stays empty and counts as 0",
                 gridWith({{2, {70.0, 40.0, none, none}}}),
                 3,
                 2,
                 none,
                 none,
                 {},
                 {}},
        RuleCase{
            "60 then 50 in one row", gridWith({{6, {60.0, none, none, none}}}), 3, 6, 50.0, 0.0, {6}, {sumMessage}},
        RuleCase{"33.33 + 33.33 + 33.34 rounds to 100 in single precision",
                 gridWith({{0, {33.33, 33.33, none, 0.0}}}),
                 4,
                 0,
                 33.34,
                 33.34,
                 {},
                 {}},
        // The other side of that boundary: as floats the three add up to 100 plus exactly half a
        // float step, which rounds to even (100). 33.340003 is the next float above 33.34, a
        // whole step more: the sum rounds up to the float after 100 and is over. In double
        // the values add up to 100.000003, which rounds to 100 as a float, so a sum taken in
        // double passes it.
        RuleCase{"33.33 + 33.33 + 33.340003 rounds above 100 in single precision",
                 gridWith({{0, {33.33, 33.33, none, 0.0}}}),
                 4,
                 0,
                 33.340003,
                 0.0,
                 {0},
                 {sumMessage}},
        RuleCase{"100 + 0.001 is over", gridWith({{0, {100.0, 0.0, 0.0, none}}}), 5, 0, 0.001, 0.0, {0}, {sumMessage}},
        RuleCase{"a row over 100 elsewhere is reset by any guarded edit",
                 gridWith({{7, {80.0, 30.0, none, none}}}),
                 2,
                 0,
                 5.0,
                 5.0,
                 {7},
                 {sumMessage}},
        RuleCase{"one message per row, in row order",
                 gridWith({{3, {100.0, 1.0, none, none}}, {11, {none, none, 60.0, 60.0}}}),
                 2,
                 15,
                 1.0,
                 1.0,
                 {3, 11},
                 {sumMessage, sumMessage}},
        RuleCase{"range first, then the sum with the replaced value",
                 gridWith({{2, {none, 90.0, 20.0, none}}}),
                 2,
                 2,
                 150.0,
                 0.0,
                 {2},
                 {rangeMessage, sumMessage}},
        RuleCase{"negative values from a file count as they are",
                 gridWith({{9, {-50.0, 100.0, 40.0, none}}}),
                 5,
                 9,
                 5.0,
                 5.0,
                 {},
                 {}}));

TEST(SetupValueRules, LockedRowsAreLeftAsTheyAre) {
    // A locked setup over 100 (from the meter or a file) keeps its values whatever is edited
    // elsewhere; unlocked rows over 100 are reset as before.
    const SetupLossGrid before =
        gridWith({{3, {80.0, 30.0, none, none}}, {8, {60.0, 60.0, 1.0, none}}, {12, {99.0, 2.0, none, none}}});
    SetupLockedRows locked{};
    locked[3] = true;
    locked[8] = true;
    const SetupEditOutcome out = validateSetupEdit(before, 2, 0, 5.0, locked);
    EXPECT_EQ(out.zeroedRows, std::vector<int>{12});
    EXPECT_EQ(out.messages, std::vector<SetupRuleMessage>{sumMessage});
    EXPECT_EQ(out.grid[3], before[3]);
    EXPECT_EQ(out.grid[8], before[8]);
    EXPECT_EQ(out.grid[12], (SetupLossRow{0.0, 0.0, 0.0, 0.0}));

    // The edited row itself is always checked (a locked row takes no edit in the grid).
    const SetupEditOutcome own = validateSetupEdit(gridWith({{5, {60.0, none, none, none}}}), 3, 5, 50.0, locked);
    EXPECT_EQ(own.zeroedRows, std::vector<int>{5});
    EXPECT_EQ(own.value, 0.0);
}

TEST(SetupValueRules, OtherColumnsAreNotExamined) {
    const SetupLossGrid overLimit = gridWith({{0, {99.0, 99.0, none, none}}});
    for (int col : {0, 1, 6, 7, 8, 9, 10, 11, 12}) {
        const auto out = validateSetupEdit(overLimit, col, 0, 2500.0);
        EXPECT_FALSE(out.examined) << col;
        EXPECT_EQ(out.value, 2500.0) << col;
        EXPECT_TRUE(out.messages.empty()) << col;
        EXPECT_EQ(out.grid, overLimit) << col;  // a guarded edit would have reset row 0
    }
}

TEST(SetupValueRules, SumUsesSinglePrecision) {
    // Over 100 in double precision, but within half a float step of 100.
    EXPECT_FALSE(setupLossSumOverLimit({100.0, 1e-6, none, none}));
    EXPECT_FALSE(setupLossSumOverLimit({33.33, 33.33, 33.34, 0.0}));
    EXPECT_FALSE(setupLossSumOverLimit({25.0, 25.0, 25.0, 25.0}));
    EXPECT_FALSE(setupLossSumOverLimit({none, none, none, none}));
    EXPECT_TRUE(setupLossSumOverLimit({100.0, 0.0, 0.0, 0.001}));
    EXPECT_TRUE(setupLossSumOverLimit({none, none, 50.0, 50.0001}));
    // The four are added first and rounded once: two steps of 3e-6 each fall below half a
    // float step at 100 and would vanish one by one, but together they round up.
    EXPECT_TRUE(setupLossSumOverLimit({100.0, 3e-6, 3e-6, none}));
}

struct LockCase {
    const char* what;
    bool rowLocked;
    std::optional<std::string> stored;
    std::optional<std::string> entered;  // nullopt: Cancel
    std::optional<SetupLockChange> change;
};

TEST(SetupLockButton, Decisions) {
    const LockCase cases[] = {
        {"lock with a password", false, "", "abc", SetupLockChange{"abc", true}},
        {"lock with both entries empty stores empty, stays unlocked", false, std::nullopt, "",
         SetupLockChange{"", false}},
        {"lock cancelled", false, "", std::nullopt, std::nullopt},
        {"unlock with the exact password", true, "Secret", "Secret", SetupLockChange{"", false}},
        {"unlock with a different case does nothing", true, "Secret", "secret", std::nullopt},
        {"unlock with a wrong password does nothing", true, "Secret", "Secre", std::nullopt},
        {"unlock with an empty entry does nothing", true, "Secret", "", std::nullopt},
        {"unlock cancelled", true, "Secret", std::nullopt, std::nullopt},
        {"bytes above 127 compare exactly", true, "\xE9t\xE9", "\xE9t\xE9", SetupLockChange{"", false}},
        {"\xC9 is not \xE9", true, "\xE9", "\xC9", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(setupLockDecision(c.rowLocked, c.stored, c.entered), c.change) << c.what;
}

}  // namespace
}  // namespace vrx
