// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The setup editor's grid as a table model: 20 rows, row n - 1 holding setup n, and 13
// columns (the 12 fields of a setup, the lock button and the hidden password). Each field
// may hold no value. The value rules and the lock decisions come from SetupRules; this
// class stores the cells, formats them for the view and applies what the rules decide.

#include <QAbstractTableModel>
#include <QColor>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "setups/SetupLine.h"
#include "setups/SetupRecord.h"
#include "setups/SetupRules.h"

namespace vrx {

class SetupGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column : int {
        colName = 0,
        colProtect = 1,
        colCableLoss = 2,
        colAttenuatorLoss = 3,
        colConnectorLoss = 4,
        colCouplerOffset = 5,
        colFreqRange = 6,
        colSensorType = 7,
        colElementTypes = 8,
        colFwdScale = 9,
        colComments = 10,
        colLock = 11,
        colPassword = 12,
        columnTotal = 13,
    };

    // Row text colours: unlocked and locked.
    static QColor unlockedColor() { return QColor(0, 128, 0); }
    static QColor lockedColor() { return QColor(255, 0, 0); }

    // Characters the user may type into a text cell; 0 for columns that take no text entry.
    static int entryLimit(int col);
    // Heading as designed, a caret marking the line break of a two-line heading.
    static QString designHeading(int col);
    // What a column holds, with its unit and limits: the tip of its heading and its cells.
    static QString columnTip(int col);
    // What a number cell shows: two decimals ("##0.00"), three for the forward scale.
    static QString numberText(int col, double value);

    // Asks for a password in the given mode for the row's setup; the entry on OK, nothing on
    // Cancel.
    using PasswordPrompt = std::function<std::optional<std::string>(SetupLockMode mode, int row)>;

    explicit SetupGridModel(QObject* parent = nullptr);

    void setPasswordPrompt(PasswordPrompt prompt) { passwordPrompt_ = std::move(prompt); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A user edit: EditRole with the entered text (or a number) for columns 0 and 2 to 10,
    // CheckStateRole for the protect box. Locked rows, the lock button and the password
    // column refuse it; a number cell refuses text that is not a number. Loss and offset
    // edits then pass setupGridValidate, which may replace the value stored.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Every cell empty, every row unlocked and green, every button "Lock".
    void clearGrid();

    void showSetupRow(int row, const TSetupRecord& record);
    TSetupRecord readSetupRow(int row) const;
    void setRowLocked(int row, bool locked);
    bool rowLocked(int row) const;
    // True once the row holds a setup: shown (fetched or read from a file), edited, or
    // locked or unlocked, since the grid was last cleared.
    bool rowHoldsSetup(int row) const;

    // The lock button of a row (col is not looked at): asks for the password and locks or
    // unlocks the row as the rules decide.
    void setupGridAction(int col, int row);
    // The value rules for an edit of (colStart, row) to newValue, before it is stored. Only
    // columns 2 to 5 are examined; other rows may be zeroed; newValue may be replaced.
    // Messages are shown after the grid holds the outcome.
    void setupGridValidate(int colStart, int row, std::optional<double>& newValue);

    // The row's setup line.
    std::string buildSetupLine(int row) const;
    // Shows the setup of a numbered setup line in the row. Returns false and leaves the row
    // as it is when the line is ignored (too long) or holds a non-number; for the latter,
    // error (if given) receives the offending field and text.
    bool parseSetupLine(std::string_view text, int row, SetupConversionError* error = nullptr);

private:
    bool validRow(int row) const { return row >= 0 && row < setupCount; }
    bool validIndex(const QModelIndex& index) const {
        return index.isValid() && index.model() == this && validRow(index.row()) && index.column() >= 0 &&
               index.column() < columnTotal;
    }
    SetupLossGrid lossGrid() const;
    void emitRowChanged(int row);

    std::array<TSetupRecord, setupCount> records_{};
    std::array<bool, setupCount> locked_{};
    std::array<bool, setupCount> holdsSetup_{};
    PasswordPrompt passwordPrompt_;
    bool validating_ = false;
};

}  // namespace vrx
