// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The setup grid's model and view: headings, display formats, empty cells, lock colours and
// refusals, the lock button, the value rules as the grid applies them, and the line forms.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include "../setups/SetupTestPrint.h"
#include "EditorTestSupport.h"
#include "setups/SetupGridModel.h"
#include "setups/SetupGridView.h"
#include "setups/SetupRules.h"

namespace vrx {
namespace {

using test::Message;
using test::MessageRecorder;
using M = SetupGridModel;

// Expected once for each value outside 0 to 100; the tests that use it also expect the bad value
// to become 0.
const Message rangeMessage{"Please enter a positve value not greater than 100", "Value Out Of Range"};
// Expected once for each row whose cable, attenuator and connector losses plus coupler offset
// exceed 100; all four cells of that row are then set to 0.
const Message sumMessage{"The sum of all losses and offset can not be greater than 100", "Total Out Of Range"};

// Thirteen fields: a leading setup number, then the twelve values that buildSetupLine writes. The
// losses and offset add up to 20.6 (0.5 + 20 + 0.1 + 0), so the row passes the sum rule, and the
// empty password leaves it unlocked.
const char* const exampleLine = R"(3,"TX1",Y,0.5,20,0.1,0,"2-30","S1","E1",100,"mast","")";

// A setup with a value in every field (the worked example of the line format).
TSetupRecord fullRecord(const std::string& password = "") {
    // Decoding the line rather than filling the fields by hand keeps this record equal to what
    // parseSetupLine puts in a row, which LinesShowAndBuild relies on.
    TSetupRecord r = decodeSetupLine(exampleLine).record;
    r.password = password;
    return r;
}

// Reads the colour through the same role a view asks for, so the lock tests check what would be
// painted.
QColor foreground(const M& m, int row, int col) {
    return m.data(m.index(row, col), Qt::ForegroundRole).value<QBrush>().color();
}

class GridModelTest : public ::testing::Test {
protected:
    bool edit(int row, int col, const QVariant& value) { return model.setData(model.index(row, col), value); }
    QString shown(int row, int col) const { return model.data(model.index(row, col)).toString(); }

    // Collects the messages raised during a test, so a test can compare both their texts and their
    // number.
    MessageRecorder recorder;
    // Declared before the tester, which takes its address: members are built in order of
    // declaration and destroyed in reverse, so the model outlives the tester.
    M model;
    // Checks the model's invariants after every change any test makes.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// The column order matters beyond the headings, since the value rule cases further down address
// cells by bare column numbers.
TEST_F(GridModelTest, ShapeAndHeadings) {
    EXPECT_EQ(model.rowCount(), 20);
    EXPECT_EQ(model.columnCount(), 13);
    const char* const expected[13] = {
        "Name",        "Protect",     "Cable\nLoss",   "Attenuator\nLoss", "Connector\nLoss", "Coupler\nOffset",
        "Freq. Range", "Sensor Type", "Element Types", "Fwd Scale",        "Comments",        "Lock?",
        "password"};
    for (int col = 0; col < 13; ++col) {
        const QString heading = model.headerData(col, Qt::Horizontal).toString();
        EXPECT_EQ(heading, expected[col]) << col;
        // The line break in a heading must be a real newline, with no caret left in the text.
        EXPECT_FALSE(heading.contains('^')) << col;
    }
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toInt(), 1) << "row n - 1 is setup n";
    EXPECT_EQ(model.headerData(19, Qt::Vertical).toInt(), 20);
}

// Losses and offset show two decimals and the forward scale three, while the stored value keeps
// its full precision. Thus 99.996 shows as 100.00 but is still below the limit, and a forward
// scale of -1.5 is stored because that column has no range rule.
TEST_F(GridModelTest, NumbersShowTwoOrThreeDecimalsAndKeepFullPrecision) {
    struct Case {
        int col;
        double value;
        const char* shown;
    } const cases[] = {
        {M::colCableLoss, 0.5, "0.50"},          {M::colCableLoss, 1.234, "1.23"},
        {M::colAttenuatorLoss, 20, "20.00"},     {M::colConnectorLoss, 0.0, "0.00"},
        {M::colCouplerOffset, 99.996, "100.00"}, {M::colFwdScale, 2500, "2500.000"},
        {M::colFwdScale, 0.12345678, "0.123"},   {M::colFwdScale, -1.5, "-1.500"},
    };
    // Each case gets its own row. In a shared row the losses would add up (20 + 99.996 is over
    // 100) and the sum rule would zero the cells under test.
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ASSERT_TRUE(edit(row, c.col, c.value));
        EXPECT_EQ(shown(row, c.col), c.shown);
        ++row;
    }
    // Row 3 already holds a connector loss of 0, so this entry leaves the sum at 1.23456789012345
    // and no rule changes it. The entry is text, as an editor would deliver it.
    ASSERT_TRUE(edit(3, M::colCableLoss, QString("1.23456789012345")));
    EXPECT_EQ(shown(3, M::colCableLoss), "1.23");
    // An exact comparison is intended: the text must convert to the same double as the literal,
    // with no rounding to the displayed decimals.
    EXPECT_EQ(model.readSetupRow(3).cableLoss, 1.23456789012345);
    EXPECT_EQ(model.data(model.index(3, M::colCableLoss), Qt::EditRole).toString(), "1.23456789012345")
        << "editing starts from the full value";
}

TEST_F(GridModelTest, EmptyGridHasNoValuesAndWritesElevenCommas) {
    for (int col = 0; col < 13; ++col) {
        // The lock column shows a button caption even in an empty row, so it is checked separately
        // below.
        if (col == M::colLock) continue;
        EXPECT_FALSE(model.data(model.index(0, col)).isValid()) << col;
    }
    EXPECT_EQ(model.readSetupRow(0), TSetupRecord{});
    // Twelve fields need eleven commas. The password is left bare here, without quotes, because
    // the row has no value for it; a shown row with an empty password writes a pair of quotes
    // instead.
    EXPECT_EQ(model.buildSetupLine(0), ",,,,,,,,,,,");
    EXPECT_EQ(shown(0, M::colLock), "Lock");
}

TEST_F(GridModelTest, DeletedCellsHoldNoValue) {
    model.showSetupRow(2, fullRecord());
    // An empty string removes the value instead of storing an empty text or a zero, so the line
    // built below has nothing between the commas for these two fields.
    ASSERT_TRUE(edit(2, M::colName, QString()));
    ASSERT_TRUE(edit(2, M::colCableLoss, QString()));
    const TSetupRecord r = model.readSetupRow(2);
    EXPECT_FALSE(r.name.has_value());
    EXPECT_FALSE(r.cableLoss.has_value());
    EXPECT_EQ(model.buildSetupLine(2), R"(,Y,,20,0.1,0,"2-30","S1","E1",100,"mast","")");
}

// A send stores only the rows that hold a setup: shown from a line, or touched by the user.
TEST_F(GridModelTest, RowsHoldASetupOnceShownOrEdited) {
    for (int r = 0; r < setupCount; ++r) EXPECT_FALSE(model.rowHoldsSetup(r)) << r;
    model.showSetupRow(0, fullRecord());
    // The target row is the argument, not the number in the line: this line starts with 3, yet it
    // fills row 1, and the check below expects row 2 to stay empty.
    ASSERT_TRUE(model.parseSetupLine(exampleLine, 1));
    // The x stands where the cable loss belongs and is no number, so the whole line is refused,
    // including its valid name.
    EXPECT_FALSE(model.parseSetupLine(R"(3,"X",N,x,0,0,0,"","","",1,"","")", 2)) << "a line refused fills nothing";
    ASSERT_TRUE(edit(3, M::colComments, QString("typed")));
    ASSERT_TRUE(edit(4, M::colFwdScale, 10.0));
    ASSERT_TRUE(model.setData(model.index(5, M::colProtect), Qt::Checked, Qt::CheckStateRole));
    // The prompt stands in for the password dialog and answers at once, so the lock action below
    // can finish without a user.
    model.setPasswordPrompt([](SetupLockMode, int) { return std::optional<std::string>("pw"); });
    // Locking an otherwise empty row counts as touching it, because the row now carries a
    // password.
    model.setupGridAction(M::colLock, 6);
    EXPECT_FALSE(edit(7, M::colCableLoss, QString("abc"))) << "a refused entry fills nothing";
    // Rows 0 to 6 were each filled in a different way, except row 2, whose line was refused; row 7
    // saw a refused entry and the rest were left alone.
    for (int r = 0; r < setupCount; ++r) EXPECT_EQ(model.rowHoldsSetup(r), r <= 6 && r != 2) << r;
    // Clearing has to reset the locked row 6 as well, so the lock does not protect a row from this
    // call.
    model.clearGrid();
    for (int r = 0; r < setupCount; ++r) EXPECT_FALSE(model.rowHoldsSetup(r)) << r;
}

TEST_F(GridModelTest, NumberCellsRefuseText) {
    ASSERT_TRUE(edit(0, M::colCableLoss, 5.0));
    EXPECT_FALSE(edit(0, M::colCableLoss, QString("abc")));
    // A comma is not taken as a decimal separator, so the entry is refused rather than read as 1
    // or 15.
    EXPECT_FALSE(edit(0, M::colFwdScale, QString("1,5")));
    EXPECT_EQ(model.readSetupRow(0).cableLoss, 5.0);
    EXPECT_FALSE(model.readSetupRow(0).fwdScale.has_value());
    // Text that is no number is turned down by the return value alone; the range message is for
    // numbers outside the range.
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(GridModelTest, TextCellsKeepTheirEntryLimits) {
    const std::pair<int, int> limits[] = {
        {M::colName, 8}, {M::colFreqRange, 16}, {M::colSensorType, 4}, {M::colElementTypes, 16}, {M::colComments, 40}};
    // Sixty characters exceed the largest limit, 40, so each column has to cut the text.
    const QString longText(60, 'x');
    for (auto [col, limit] : limits) {
        EXPECT_EQ(M::entryLimit(col), limit);
        // An overlong text is accepted and shortened, not refused: the name keeps 8 of the 60
        // characters and setData still returns true.
        ASSERT_TRUE(edit(1, col, longText));
        EXPECT_EQ(shown(1, col).size(), limit) << col;
    }
    // A line may bring longer texts; they are shown whole.
    TSetupRecord r = fullRecord();
    // With 57 characters against a typing limit of 40, this shows that showSetupRow does not apply
    // the limit that setData does.
    r.comments = std::string(57, 'c');
    model.showSetupRow(4, r);
    EXPECT_EQ(shown(4, M::colComments).size(), 57);
}

TEST_F(GridModelTest, EightBitTextPassesUnchanged) {
    TSetupRecord r = fullRecord();
    // Records hold one byte per character while the grid holds Unicode text, so both directions
    // are checked: bytes shown as characters here, and typed characters read back as single bytes
    // below.
    r.name = "\xB5W\xE9";  // Latin-1 micro sign and e acute
    model.showSetupRow(0, r);
    EXPECT_EQ(shown(0, M::colName), QString::fromUtf8("\xC2\xB5W\xC3\xA9"));
    EXPECT_EQ(model.readSetupRow(0).name, "\xB5W\xE9");
    ASSERT_TRUE(edit(1, M::colName, QString::fromUtf8("\xC3\xA9t\xC3\xA9")));
    EXPECT_EQ(model.readSetupRow(1).name, "\xE9t\xE9");
}

TEST_F(GridModelTest, LockedRowsAreRedAndRefuseEveryEdit) {
    model.showSetupRow(0, fullRecord());
    model.showSetupRow(1, fullRecord("pw"));
    // The loop includes the lock button and the hidden password column, so the whole row must
    // carry one colour.
    for (int col = 0; col < 13; ++col) {
        EXPECT_EQ(foreground(model, 0, col), QColor(0, 128, 0)) << col;
        EXPECT_EQ(foreground(model, 1, col), QColor(255, 0, 0)) << col;
    }
    EXPECT_EQ(shown(0, M::colLock), "Lock");
    EXPECT_EQ(shown(1, M::colLock), "Unlock");
    EXPECT_FALSE(model.rowLocked(0));
    EXPECT_TRUE(model.rowLocked(1));

    for (int col = 0; col <= M::colComments; ++col) {
        const Qt::ItemFlags f = model.flags(model.index(1, col));
        // Either flag would let the user change a cell: text and number cells use the editable one
        // and the Protect check box the checkable one. A locked row must offer neither.
        EXPECT_FALSE(f & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)) << col;
        EXPECT_TRUE(model.flags(model.index(0, col)) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)) << col;
    }
    // The button has to stay enabled in a locked row, or the user could not unlock it.
    EXPECT_TRUE(model.flags(model.index(1, M::colLock)) & Qt::ItemIsEnabled);

    // The refused edits use values that an unlocked row would take, so the lock alone explains the
    // refusal. Comparing the whole record also catches a change in a field that was not edited.
    const TSetupRecord before = model.readSetupRow(1);
    EXPECT_FALSE(edit(1, M::colName, QString("new")));
    EXPECT_FALSE(edit(1, M::colCableLoss, 1.0));
    EXPECT_FALSE(model.setData(model.index(1, M::colProtect), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(model.readSetupRow(1), before);
}

TEST_F(GridModelTest, PasswordIsNeverHandedOut) {
    model.showSetupRow(0, fullRecord("Hidden7"));
    // Walks each role number from 0 up to Qt::UserRole, so a role added to the model within that
    // range is covered too.
    for (int role = 0; role <= Qt::UserRole; ++role) {
        const QVariant v = model.data(model.index(0, M::colPassword), role);
        // The colour is the one value this cell may return, because locked rows are red in each
        // column.
        if (role == Qt::ForegroundRole) continue;
        EXPECT_FALSE(v.isValid()) << role;
    }
    // The password must not surface through another cell either, for example in a tooltip.
    for (int col = 0; col < 13; ++col)
        for (int role : {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole})
            EXPECT_FALSE(model.data(model.index(0, col), role).toString().contains("Hidden7"));
    EXPECT_FALSE(model.flags(model.index(0, M::colPassword)) & Qt::ItemIsEditable);
    EXPECT_EQ(model.readSetupRow(0).password, "Hidden7") << "it still travels in lines";
}

TEST_F(GridModelTest, LinesShowAndBuild) {
    const std::string numbered = exampleLine;
    ASSERT_TRUE(model.parseSetupLine(numbered, 2));
    EXPECT_EQ(model.readSetupRow(2).name, "TX1");
    EXPECT_EQ(model.readSetupRow(2).connectorLoss, 0.1);
    EXPECT_EQ(model.readSetupRow(2), fullRecord());
    // Dropping the first two characters removes the setup number and its comma, as buildSetupLine
    // writes a row without its number. The rest must come back character for character.
    EXPECT_EQ(model.buildSetupLine(2), numbered.substr(2));
    EXPECT_FALSE(model.rowLocked(2));
    EXPECT_EQ(model.data(model.index(2, M::colProtect), Qt::CheckStateRole).toInt(), Qt::Checked);

    // A line that brings a password locks its row at once, without the prompt.
    ASSERT_TRUE(model.parseSetupLine(R"(4,"A",N,1,2,3,4,"","","",5,"","k")", 3));
    EXPECT_TRUE(model.rowLocked(3));

    // A non-number leaves the row as it was and names the field and its text.
    SetupConversionError error;
    // The attenuator loss is the bad field, and the name and cable loss before it are valid. The
    // row must still keep its old name, so nothing may be stored until the whole line has
    // converted.
    EXPECT_FALSE(model.parseSetupLine(R"(3,"X",N,1,abc,3,4,"","","",5,"","")", 2, &error));
    EXPECT_EQ(error.field, fieldAttenuatorLoss);
    EXPECT_EQ(error.text, "abc");
    EXPECT_EQ(model.readSetupRow(2), fullRecord());

    // Too long: ignored, row unchanged, no error.
    SetupConversionError untouched;
    // The marker value shows whether the error is written at all, since an overlong line has to
    // leave it alone.
    untouched.field = -1;
    // Replaces the closing pair of quotes by a quoted password of 256 characters. The line grows
    // from 53 to 309 characters while its numbers stay valid, so only the length can cause the
    // refusal.
    const std::string tooLong = numbered.substr(0, numbered.size() - 2) + "\"" + std::string(256, 'p') + "\"";
    EXPECT_FALSE(model.parseSetupLine(tooLong, 2, &untouched));
    EXPECT_EQ(untouched.field, -1);
    EXPECT_EQ(model.readSetupRow(2), fullRecord());
}

// ---- value rules, as the grid applies them -----------------------------------------

struct RuleStep {
    int row;
    int col;
    double value;
};

// One table entry: the edits to make in order, then the expected cells and messages. An empty
// optional means a cell that was never filled, which differs from one set to 0.
struct RuleCase {
    const char* name;
    std::vector<RuleStep> steps;
    std::vector<std::optional<double>> row0;  // columns 2..5 of row 0 afterwards
    std::vector<Message> messages;
};

// A value out of range zeroes its own cell, whereas a sum over 100 zeroes all four cells, even
// those never filled. With 60 then 50, the first edit leaves a sum of 60 and the second makes 110,
// so the message comes once. The sum is rounded before the comparison, so binary error in 33.33 +
// 33.33 + 33.34 does no harm, but 100.001 still counts as over.
TEST_F(GridModelTest, ValueRules) {
    const std::optional<double> none;
    const std::vector<RuleCase> cases = {
        {"150 is out of range", {{0, 2, 150}}, {0.0, none, none, none}, {rangeMessage}},
        {"-1 is out of range", {{0, 3, -1}}, {none, 0.0, none, none}, {rangeMessage}},
        {"100 is accepted", {{0, 2, 100}}, {100.0, none, none, none}, {}},
        {"0 is accepted", {{0, 5, 0}}, {none, none, none, 0.0}, {}},
        {"60 then 50 zero the row once", {{0, 2, 60}, {0, 3, 50}}, {0.0, 0.0, 0.0, 0.0}, {sumMessage}},
        {"33.33 + 33.33 + 33.34 + 0 rounds to 100",
         {{0, 2, 33.33}, {0, 3, 33.33}, {0, 4, 33.34}, {0, 5, 0}},
         {33.33, 33.33, 33.34, 0.0},
         {}},
        {"100 + 0.001 is over", {{0, 2, 100}, {0, 5, 0.001}}, {0.0, 0.0, 0.0, 0.0}, {sumMessage}},
        {"fwd scale has no rule", {{0, 9, 2500}}, {none, none, none, none}, {}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty grid and an empty message list; values left from the case
        // before would enter the sum.
        model.clearGrid();
        recorder.messages.clear();
        // The edit returns true even when a rule replaces the value by 0, so callers cannot tell
        // from the result that the entry was changed.
        for (const RuleStep& s : c.steps) EXPECT_TRUE(edit(s.row, s.col, s.value)) << "an edit is never refused";
        const TSetupRecord r = model.readSetupRow(0);
        EXPECT_EQ((std::vector<std::optional<double>>{r.cableLoss, r.attenuatorLoss, r.connectorLoss, r.couplerOffset}),
                  c.row0);
        EXPECT_EQ(recorder.messages, c.messages);
    }
    // Reads what the last case left behind, so the forward scale case has to stay last in the
    // table.
    EXPECT_EQ(model.readSetupRow(0).fwdScale, 2500.0);
}

TEST_F(GridModelTest, RowsOverTheLimitAreResetByAnEditElsewhere) {
    TSetupRecord over = fullRecord();
    // The row now adds up to 110.1 (80 + 30 + 0.1 + 0), although each value is within its own
    // range.
    over.cableLoss = 80;
    over.attenuatorLoss = 30;
    model.showSetupRow(5, over);  // as a file may bring it in
    model.showSetupRow(6, over);
    model.showSetupRow(7, fullRecord());
    EXPECT_TRUE(recorder.messages.empty()) << "showing a row applies no rules";

    // Editing a number in row 0 checks the sums of the other rows too. Rows 5 and 6 are over and
    // are reset, while row 7, at 20.6, stays as it is.
    ASSERT_TRUE(edit(0, M::colConnectorLoss, 1.0));
    for (int row : {5, 6}) {
        const TSetupRecord r = model.readSetupRow(row);
        EXPECT_EQ(r.cableLoss, 0.0);
        EXPECT_EQ(r.attenuatorLoss, 0.0);
        EXPECT_EQ(r.connectorLoss, 0.0);
        EXPECT_EQ(r.couplerOffset, 0.0);
        EXPECT_EQ(r.fwdScale, 100.0) << "the forward scale is no part of the sum";
        EXPECT_EQ(shown(row, M::colCableLoss), "0.00");
    }
    EXPECT_EQ(model.readSetupRow(7), fullRecord());
    EXPECT_EQ(model.readSetupRow(0).connectorLoss, 1.0);
    EXPECT_EQ(recorder.messages, (std::vector<Message>{sumMessage, sumMessage})) << "one message per row";

    // Text and check box edits run no rule.
    model.showSetupRow(5, over);
    recorder.messages.clear();
    // If a text edit ran the sum rule, row 5, at 110.1 again, would be zeroed and a message
    // recorded.
    ASSERT_TRUE(edit(0, M::colComments, QString("x")));
    ASSERT_TRUE(model.setData(model.index(0, M::colProtect), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.readSetupRow(5).cableLoss, 80.0);
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(GridModelTest, ALockedRowKeepsItsValuesWhenAnotherRowIsEdited) {
    // A protected setup over 100 as the meter may hold it: no edit elsewhere changes it, so a
    // send writes it back as it came; once unlocked, the rule looks at it again.
    TSetupRecord over = fullRecord("pw");
    over.cableLoss = 80;
    over.attenuatorLoss = 30;
    model.showSetupRow(4, over);
    ASSERT_TRUE(model.rowLocked(4));
    // Kept as text so that the later comparison covers the exact line that would be sent, not just
    // the values.
    const std::string lockedLine = model.buildSetupLine(4);

    ASSERT_TRUE(edit(0, M::colCableLoss, 1.0));
    // Two edits in different rows and columns, both within the limits, so a message could come
    // only from the locked row 4.
    ASSERT_TRUE(edit(1, M::colCouplerOffset, 2.0));
    EXPECT_EQ(model.readSetupRow(4), over);
    EXPECT_EQ(model.buildSetupLine(4), lockedLine);
    EXPECT_TRUE(recorder.messages.empty());

    model.setPasswordPrompt([](SetupLockMode, int) { return std::optional<std::string>("pw"); });
    model.setupGridAction(M::colLock, 4);
    ASSERT_FALSE(model.rowLocked(4));
    // Unlocking does not reset the row by itself; the next number edit, here in another row,
    // applies the sum rule to it.
    ASSERT_TRUE(edit(0, M::colCableLoss, 1.5));
    EXPECT_EQ(model.readSetupRow(4).cableLoss, 0.0);
    EXPECT_EQ(recorder.messages, std::vector<Message>{sumMessage});
}

TEST_F(GridModelTest, ValidateIsReachableWithoutAnEdit) {
    std::optional<double> value = 101.0;
    // The value is passed by reference and corrected in place: 101 becomes 0. The same 101 passes
    // unchanged for the forward scale, which has no limit.
    model.setupGridValidate(M::colCouplerOffset, 4, value);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(recorder.messages, (std::vector<Message>{rangeMessage}));
    value = 101.0;
    model.setupGridValidate(M::colFwdScale, 4, value);
    EXPECT_EQ(value, 101.0);
}

// ---- lock button -----------------------------------------------------------------

struct PromptScript {
    // Answers are used up from the front, one per prompt. An empty optional is Cancel, while an
    // empty string is OK with nothing typed.
    std::vector<std::optional<std::string>> answers;
    // Records whether each prompt was asked for locking or unlocking, in the order of the calls.
    std::vector<SetupLockMode> modes;
    std::optional<std::string> operator()(SetupLockMode mode) {
        modes.push_back(mode);
        // A prompt without a prepared answer acts as Cancel, so an unexpected extra call cannot
        // change the lock.
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
};

TEST_F(GridModelTest, LockButtonLocksAndUnlocksByPassword) {
    // The installed callback and the test share one script, so the test can set new answers and
    // read the recorded modes after handing the callback over.
    auto script = std::make_shared<PromptScript>();
    model.setPasswordPrompt([script](SetupLockMode m, int) { return (*script)(m); });
    model.showSetupRow(0, fullRecord());

    script->answers = {std::nullopt};  // Cancel
    model.setupGridAction(M::colLock, 0);
    EXPECT_FALSE(model.rowLocked(0));
    EXPECT_EQ(model.readSetupRow(0).password, "");

    script->answers = {std::string()};  // OK with both entries empty
    // An empty password cannot lock a row, since a row counts as locked by having a password.
    model.setupGridAction(M::colLock, 0);
    EXPECT_FALSE(model.rowLocked(0));
    EXPECT_EQ(shown(0, M::colLock), "Lock");

    script->answers = {std::string("Secret")};
    model.setupGridAction(M::colLock, 0);
    EXPECT_TRUE(model.rowLocked(0));
    EXPECT_EQ(foreground(model, 0, 0), QColor(255, 0, 0));
    EXPECT_EQ(shown(0, M::colLock), "Unlock");
    EXPECT_EQ(model.readSetupRow(0).password, "Secret");
    EXPECT_TRUE(model.buildSetupLine(0).ends_with(",\"Secret\""));

    // The comparison is exact: a difference in case, a trailing space or an empty entry leaves the
    // row locked and its password as it was.
    for (const char* wrong : {"secret", "SECRET", "", "Secret "}) {
        script->answers = {std::string(wrong)};
        model.setupGridAction(M::colLock, 0);
        EXPECT_TRUE(model.rowLocked(0)) << wrong;
        EXPECT_EQ(model.readSetupRow(0).password, "Secret");
    }
    script->answers = {std::nullopt};
    model.setupGridAction(M::colLock, 0);
    EXPECT_TRUE(model.rowLocked(0));

    script->answers = {std::string("Secret")};
    model.setupGridAction(M::colLock, 0);
    EXPECT_FALSE(model.rowLocked(0));
    EXPECT_EQ(foreground(model, 0, 0), QColor(0, 128, 0));
    // Unlocking erases the password, so the next lock asks for a new one and lines are built with
    // an empty password field.
    EXPECT_EQ(model.readSetupRow(0).password, "");
    EXPECT_TRUE(model.flags(model.index(0, M::colName)) & Qt::ItemIsEditable);

    EXPECT_EQ(script->modes.front(), SetupLockMode::lock);
    // The first three prompts (Cancel, empty, Secret) came while the row was unlocked. The fourth,
    // at index 3, is the first wrong password and must have asked to unlock.
    EXPECT_EQ(script->modes[3], SetupLockMode::unlock);
    EXPECT_TRUE(recorder.messages.empty()) << "a wrong password shows nothing";
}

// ---- the view ------------------------------------------------------------------------

class GridViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.setModel(&model);
        view.resize(1009, 377);
        view.show();
        view.activateWindow();
        // Key events and editor focus depend on an active window, so a test stops here if the
        // window does not become active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    }
    // Opens the cell's line editor as a double-click would; nullptr when the cell takes none.
    QLineEdit* startEditing(const QModelIndex& cell) {
        // The cell is made current before editing, so that a later SelectCell(0, 0) really moves
        // away from it, unless it is the top left cell itself.
        view.setCurrentIndex(cell);
        view.edit(cell);
        return qobject_cast<QLineEdit*>(view.gridDelegate()->openEditor());
    }

    MessageRecorder recorder;
    SetupGridModel model;
    // Declared after the model and so destroyed first; the view does not outlive the model it
    // shows.
    SetupGridView view;
};

TEST_F(GridViewTest, PasswordColumnHiddenAndHeadingsOnTwoLines) {
    EXPECT_TRUE(view.isColumnHidden(M::colPassword));
    for (int col = 0; col < M::colPassword; ++col) EXPECT_FALSE(view.isColumnHidden(col)) << col;
    // Headings such as the cable loss one contain a line break, and a header of single-line height
    // would cut off the second line.
    EXPECT_GE(view.horizontalHeader()->height(), 2 * view.fontMetrics().height());
}

TEST_F(GridViewTest, LockButtonWorksInALockedRow) {
    // Packs row and column into one number, row times 100 plus column: the button is column 11, so
    // row 2 gives 211 and row 3 gives 311.
    std::vector<int> pressed;
    QObject::connect(view.gridDelegate(), &SetupGridDelegate::buttonPressed, &view,
                     [&](int col, int row) { pressed.push_back(row * 100 + col); });
    model.showSetupRow(2, fullRecord("pw"));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.buttonRect(2).center());
    // Row 3 is empty and unlocked; its button has to report a press just like the one in the
    // locked row.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.buttonRect(3).center());
    EXPECT_EQ(pressed, (std::vector<int>{211, 311}));
    // A click on another cell of the locked row opens no editor.
    const QRect nameCell = view.visualRect(model.index(2, M::colName));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, nameCell.center());
    EXPECT_EQ(view.gridDelegate()->openEditor(), nullptr);
}

TEST_F(GridViewTest, EditorsCarryTheEntryLimitsAndCommitOnSelectCell) {
    const QModelIndex name = model.index(0, M::colName);
    auto* editor = startEditing(name);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->maxLength(), 8);
    // Ten letters are typed, but the editor stops at its maximum length of 8, so the last two are
    // not stored.
    QTest::keyClicks(editor, "ABCDEFGHIJ");
    // Moving to the top left cell stores the edit in progress, even when it is that cell.
    view.SelectCell(0, 0);
    EXPECT_EQ(model.readSetupRow(0).name, "ABCDEFGH");
    // The edited cell is itself the top left one, so the current cell does not change; the commit
    // must not depend on such a change.
    EXPECT_EQ(view.currentIndex(), name);

    const QModelIndex loss = model.index(1, M::colCableLoss);
    editor = startEditing(loss);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "1x5.2q5");  // the letters are refused as typed
    EXPECT_EQ(editor->text(), "15.25");
    QTest::keyClick(editor, Qt::Key_Return);
    // The commit may follow after the key event has returned, so the test waits for the value
    // instead of reading it at once.
    EXPECT_TRUE(test::waitFor([&] { return model.readSetupRow(1).cableLoss.has_value(); }));
    EXPECT_EQ(model.readSetupRow(1).cableLoss, 15.25);
}

// A control character would travel to the meter inside a command (a CR ends it early):
// neither a text cell nor the model takes one, however it comes; the rest of Latin-1 does.
TEST_F(GridViewTest, TextCellsRefuseControlCharacters) {
    const QModelIndex comments = model.index(0, M::colComments);
    auto* editor = startEditing(comments);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "ab");
    // The whole paste is refused, not just the control character: pasting c, CR and d must not
    // leave cd behind.
    for (const QString& pasted :
         {QString("c\rd"), QString("\te"), QString("f\x1B"), QString("g\x7F"), QString(QChar(0)), QString("\n")}) {
        QApplication::clipboard()->setText(pasted);
        editor->paste();
        EXPECT_EQ(editor->text(), "ab") << pasted.toStdString();
    }
    // A space, the micro sign and the last Latin-1 character, 0xFF, are allowed, which guards
    // against a filter that accepts plain ASCII alone.
    QApplication::clipboard()->setText(QString::fromUtf8(" \xC2\xB5W\xC3\xBF"));
    editor->paste();
    EXPECT_EQ(editor->text(), QString::fromUtf8("ab \xC2\xB5W\xC3\xBF"));
    view.SelectCell(0, 0);
    EXPECT_EQ(model.readSetupRow(0).comments, "ab \xB5W\xFF");

    // These calls bypass the editor, so the model needs its own check. It refuses the text
    // outright, unlike an overlong text, which it shortens.
    for (const char* text : {"x\ry", "\x01", "tab\there", "del\x7F"})
        EXPECT_FALSE(model.setData(model.index(1, M::colName), QString::fromLatin1(text))) << text;
    EXPECT_FALSE(model.readSetupRow(1).name.has_value());
}

TEST_F(GridViewTest, AnEditorLeftUnchangedKeepsTextsLongerThanTheEntryLimit) {
    // A meter or a file may bring texts longer than what can be typed. Only typing is
    // limited: passing through a cell (double-click, then Send or Save selecting the top
    // left cell) must not cut them, nor run the value rules on a row left as it was.
    TSetupRecord r = fullRecord();
    r.name = std::string(20, 'n');
    r.comments = std::string(57, 'c');
    r.cableLoss = 80;
    r.attenuatorLoss = 30;  // over 100, as a file may bring it in
    model.showSetupRow(2, r);
    // Covers both texts over their limits and one number cell. Had the unchanged editors stored
    // their contents, the name would shrink from 20 to 8 characters, the comments from 57 to 40,
    // and the number would reset a row that adds up to 110.1.
    for (int col : {M::colName, M::colComments, M::colCableLoss}) {
        SCOPED_TRACE(col);
        const QModelIndex cell = model.index(2, col);
        view.setCurrentIndex(cell);
        view.edit(cell);
        ASSERT_NE(view.gridDelegate()->openEditor(), nullptr);
        // Closes the editor before the next round opens one, and is the same step that commits
        // real edits in the other tests.
        view.SelectCell(0, 0);
        EXPECT_EQ(model.readSetupRow(2), r);
    }
    EXPECT_TRUE(recorder.messages.empty());

    // Typing still stores the limited text.
    const QModelIndex name = model.index(2, M::colName);
    auto* editor = startEditing(name);
    ASSERT_NE(editor, nullptr);
    // Selecting the old text first lets the typing replace it; the 20 characters already there
    // exceed the limit of 8.
    editor->selectAll();
    QTest::keyClicks(editor, "ABCDEFGHIJ");
    view.SelectCell(0, 0);
    EXPECT_EQ(model.readSetupRow(2).name, "ABCDEFGH");
}

TEST_F(GridViewTest, RangeMessageDuringCommitStoresZeroOnce) {
    const QModelIndex loss = model.index(1, M::colAttenuatorLoss);
    auto* editor = startEditing(loss);
    ASSERT_NE(editor, nullptr);
    // The editor lets 150 through because it filters characters, not ranges; the range rule acts
    // when the value reaches the model.
    QTest::keyClicks(editor, "150");
    QTest::keyClick(editor, Qt::Key_Return);
    // Waits until the editor has closed, since raising a message in the middle of a commit could
    // otherwise lead to a second commit as the editor goes away.
    EXPECT_TRUE(test::waitFor([&] { return view.gridDelegate()->openEditor() == nullptr; }));
    QTest::qWait(20);  // a second commit, if any, would come now
    EXPECT_EQ(model.readSetupRow(1).attenuatorLoss, 0.0);
    // A second commit of 150 would add a second message even though the stored value would still
    // be 0, so the message count is the telling check.
    EXPECT_EQ(recorder.messages, (std::vector<Message>{rangeMessage}));
}

}  // namespace
}  // namespace vrx
