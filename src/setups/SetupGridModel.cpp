// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "setups/SetupGridModel.h"

#include <QBrush>

#include <utility>

#include "base/Messages.h"
#include "setups/SetupTextValidator.h"

namespace vrx {

namespace {

using Col = SetupGridModel::Column;

// Maps a column to the text field behind it. A null result means the column holds no text, so data
// and setData use the pointer itself as the test for the kind of cell. The returned pointer aims
// into the record passed in and must not outlive it.
std::optional<std::string>* textField(TSetupRecord& r, int col) {
    switch (col) {
        case Col::colName: return &r.name;
        case Col::colFreqRange: return &r.freqRange;
        case Col::colSensorType: return &r.sensorType;
        case Col::colElementTypes: return &r.elementTypes;
        case Col::colComments: return &r.comments;
        case Col::colPassword: return &r.password;
        default: return nullptr;
    }
}

// The cast is harmless because the other overload just takes an address and writes nothing, and
// the pointer goes back to the caller as const again.
const std::optional<std::string>* textField(const TSetupRecord& r, int col) {
    return textField(const_cast<TSetupRecord&>(r), col);
}

// Same scheme as textField for the numeric columns. No column appears in both switches, so the
// order in which the callers try the two lookups does not matter.
std::optional<double>* numberField(TSetupRecord& r, int col) {
    switch (col) {
        case Col::colCableLoss: return &r.cableLoss;
        case Col::colAttenuatorLoss: return &r.attenuatorLoss;
        case Col::colConnectorLoss: return &r.connectorLoss;
        case Col::colCouplerOffset: return &r.couplerOffset;
        case Col::colFwdScale: return &r.fwdScale;
        default: return nullptr;
    }
}

const std::optional<double>* numberField(const TSetupRecord& r, int col) {
    return numberField(const_cast<TSetupRecord&>(r), col);
}

// Latin-1 turns each byte into exactly one character, so 8-bit text taken from a line survives the
// way to the grid and back through toLatin1 in setData. Passing the size keeps an embedded zero
// byte from cutting the text short.
QString latin1(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// The limits count characters. 0 stands for "no limit here", and setData then skips the
// truncation.
int SetupGridModel::entryLimit(int col) {
    switch (col) {
        case colName: return 8;
        case colFreqRange: return 16;
        case colSensorType: return 4;
        case colElementTypes: return 16;
        case colComments: return 40;
        default: return 0;
    }
}

QString SetupGridModel::designHeading(int col) {
    // Indexed by column, so the entries must stay in the order of the Column values. The ^ marks a
    // line break, which headerData turns into a newline.
    static const char* const headings[columnTotal] = {
        "Name",           "Protect",     "Cable^Loss",  "Attenuator^Loss", "Connector^Loss",
        "Coupler^Offset", "Freq. Range", "Sensor Type", "Element Types",   "Fwd Scale",
        "Comments",       "Lock?",       "password",
    };
    if (col < 0 || col >= columnTotal) return QString();
    return QString::fromLatin1(headings[col]);
}

QString SetupGridModel::columnTip(int col) {
    // Must follow the same column order as the headings. The limits quoted in these texts repeat
    // those of entryLimit and have to be changed together with them.
    static const char* const tips[columnTotal] = {
        "The setup's name, at most 8 characters",
        "Protect flag, kept with the setup in the meter and in setup files (Y when ticked)",
        "Cable loss in dB, 0 to 100 (the three losses and the offset add up to 100 at most)",
        "Attenuator loss in dB, 0 to 100 (the three losses and the offset add up to 100 at most)",
        "Connector loss in dB, 0 to 100 (the three losses and the offset add up to 100 at most)",
        "Coupler offset in dB, 0 to 100 (the three losses and the offset add up to 100 at most)",
        "Frequency range of the sensor, as text (at most 16 characters), e.g. 2-30",
        "Sensor type, at most 4 characters",
        "Element types, at most 16 characters",
        "Forward scale: the sensor's full-scale forward power in W",
        "Comments, at most 40 characters",
        "Lock the setup with a password, or unlock it with its password",
        "",
    };
    if (col < 0 || col >= columnTotal) return QString();
    return QString::fromLatin1(tips[col]);
}

// Rounds for display alone: a cable loss of 1.234 shows as 1.23, a forward scale of 1.5 as 1.500.
// The record keeps the full value.
QString SetupGridModel::numberText(int col, double value) {
    // QString::number ignores the locale: the grid shows the period, as the lines carry it.
    return QString::number(value, 'f', col == colFwdScale ? 3 : 2);
}

SetupGridModel::SetupGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// A valid parent is a cell, and cells of a table have no children, hence 0 for both counts.
int SetupGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : setupCount; }

int SetupGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnTotal; }

QVariant SetupGridModel::data(const QModelIndex& index, int role) const {
    if (!validIndex(index)) return {};
    const int row = index.row();
    const int col = index.column();
    const TSetupRecord& rec = records_[static_cast<std::size_t>(row)];
    // Tips are answered before the column cases below, so those deal with content and alignment
    // only. Rows are numbered from 1 for the user, so row 0 reads "Setup 1".
    if (role == Qt::ToolTipRole) {
        if (col == colPassword) return {};
        const bool locked = locked_[static_cast<std::size_t>(row)];
        if (col == colLock)
            return locked ? QStringLiteral("Unlock setup %1 with its password").arg(row + 1)
                          : QStringLiteral("Lock setup %1 with a password").arg(row + 1);
        const QString tip = QStringLiteral("Setup %1: %2").arg(row + 1).arg(columnTip(col));
        return locked ? tip + QStringLiteral(" (locked: unlock it to change it)") : tip;
    }
    const bool locked = locked_[static_cast<std::size_t>(row)];

    if (role == Qt::ForegroundRole) return QBrush(locked ? lockedColor() : unlockedColor());
    // The password is never displayed, nor handed out through the model.
    if (col == colPassword) return {};

    if (col == colLock) {
        if (role == Qt::DisplayRole) return locked ? QStringLiteral("Unlock") : QStringLiteral("Lock");
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return {};
    }
    if (col == colProtect) {
        // A flag without a value shows as unticked here, while the edit role below returns nothing
        // for it, so a caller can still tell "not set" from "false".
        if (role == Qt::CheckStateRole) return rec.protect.value_or(false) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::EditRole && rec.protect) return *rec.protect;
        return {};
    }
    if (const auto* number = numberField(rec, col)) {
        // Answered before the test for a value, so empty cells report the same alignment as filled
        // ones.
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        if (!*number) return {};
        if (role == Qt::DisplayRole) return numberText(col, **number);
        // Editing starts from the full value, as a line would carry it.
        if (role == Qt::EditRole) return QString::fromStdString(formatSetupNumber(**number));
        return {};
    }
    if (const auto* text = textField(rec, col)) {
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && *text) return latin1(**text);
    }
    return {};
}

QVariant SetupGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::ToolTipRole) {
        if (orientation == Qt::Vertical)
            return section >= 0 && section < setupCount ? QVariant(QStringLiteral("Setup %1").arg(section + 1))
                                                        : QVariant();
        const QString tip = columnTip(section);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical) {
        if (section < 0 || section >= setupCount) return {};
        return section + 1;
    }
    QString heading = designHeading(section);
    // "Cable^Loss" becomes a heading of two lines. Callers that ask designHeading directly get the
    // text with its mark.
    heading.replace(QLatin1Char('^'), QLatin1Char('\n'));
    return heading.isEmpty() ? QVariant() : QVariant(heading);
}

Qt::ItemFlags SetupGridModel::flags(const QModelIndex& index) const {
    if (!validIndex(index)) return Qt::NoItemFlags;
    // Locked rows stay enabled and selectable, so they can still be browsed and show their tips.
    // What the lock takes away is editing and ticking.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The lock button stays usable in a locked row; it is no editable cell.
    if (index.column() == colLock || index.column() == colPassword) return f;
    if (locked_[static_cast<std::size_t>(index.row())]) return f;
    // The flag is changed by its check box and gets no text editor.
    if (index.column() == colProtect) return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

// Returns false whenever the edit is refused, with the record unchanged. Accepted edits mark the
// row as holding a setup, even when they empty a cell. The row lock is enforced here as well as in
// flags, since setData can be called without asking for the flags first.
bool SetupGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!validIndex(index)) return false;
    const int row = index.row();
    const int col = index.column();
    if (col == colLock || col == colPassword || locked_[static_cast<std::size_t>(row)]) return false;
    // A message box of the rules runs a nested event loop in which a closing editor may
    // commit again; that second commit is dropped.
    if (validating_) return false;
    TSetupRecord& rec = records_[static_cast<std::size_t>(row)];

    if (col == colProtect) {
        if (role == Qt::CheckStateRole)
            rec.protect = value.toInt() == Qt::Checked;
        else if (role == Qt::EditRole)
            rec.protect = value.isNull() ? std::optional<bool>() : std::optional<bool>(value.toBool());
        else
            return false;
        holdsSetup_[static_cast<std::size_t>(row)] = true;
        emit dataChanged(index, index);
        std::optional<double> none;
        setupGridValidate(col, row, none);
        return true;
    }
    if (role != Qt::EditRole) return false;

    if (auto* number = numberField(rec, col)) {
        // Stays empty for a null value or blank text, which clears the cell instead of storing 0.
        std::optional<double> newValue;
        // Numeric variants are taken as they are. Anything else goes through its text and has to
        // satisfy parseSetupNumber.
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float ||
            value.typeId() == QMetaType::Int) {
            newValue = value.toDouble();
        } else if (!value.isNull()) {
            const QByteArray entered = value.toString().trimmed().toLatin1();
            if (!entered.isEmpty()) {
                double parsed = 0.0;
                if (!parseSetupNumber(std::string_view(entered.constData(), static_cast<std::size_t>(entered.size())),
                                      parsed))
                    return false;  // not a number: the cell keeps its value
                newValue = parsed;
            }
        }
        // Runs before the store because the rules need the grid as it was, and they may replace
        // newValue. They may also rewrite the losses of this very row, so the assignment after the
        // call has the last word on the edited cell.
        setupGridValidate(col, row, newValue);
        *number = newValue;
        holdsSetup_[static_cast<std::size_t>(row)] = true;
        emit dataChanged(index, index);
        return true;
    }

    if (auto* text = textField(rec, col)) {
        QString entered = value.toString();
        // Cuts before the character check, so characters beyond the limit cannot cause a refusal:
        // a name of 10 characters is judged and stored by its first 8.
        if (const int limit = entryLimit(col); limit > 0) entered.truncate(limit);
        // The entries refuse these as they are typed; a text that comes another way (a
        // paste into the model, a drop) is refused whole, as the entry would refuse it.
        if (!SetupTextValidator::acceptable(entered)) return false;
        // Deleting a cell's content leaves it with no value.
        if (entered.isEmpty())
            text->reset();
        else
            *text = entered.toLatin1().toStdString();
        holdsSetup_[static_cast<std::size_t>(row)] = true;
        emit dataChanged(index, index);
        std::optional<double> none;
        setupGridValidate(col, row, none);
        return true;
    }
    return false;
}

// Drops passwords and locks along with the contents, then announces the whole grid with a single
// signal from corner to corner.
void SetupGridModel::clearGrid() {
    records_.fill(TSetupRecord{});
    locked_.fill(false);
    holdsSetup_.fill(false);
    emit dataChanged(index(0, 0), index(setupCount - 1, columnTotal - 1));
}

// Replaces the whole record, whether or not the row is locked, and without running the loss rules.
// The lock state follows from the record: a non-empty password locks the row, an absent or empty
// one unlocks it.
void SetupGridModel::showSetupRow(int row, const TSetupRecord& record) {
    if (!validRow(row)) return;
    records_[static_cast<std::size_t>(row)] = record;
    holdsSetup_[static_cast<std::size_t>(row)] = true;
    emitRowChanged(row);
    setRowLocked(row, !record.password.value_or(std::string()).empty());
}

// Hands out a copy, password included, so later edits in the grid do not reach it. A row out of
// range gives a default record.
TSetupRecord SetupGridModel::readSetupRow(int row) const {
    if (!validRow(row)) return {};
    return records_[static_cast<std::size_t>(row)];
}

// Sets the flag alone and leaves the password as it is; callers that change both store the
// password first. The whole row is announced because text colour, tips and the button's label all
// depend on the lock.
void SetupGridModel::setRowLocked(int row, bool locked) {
    if (!validRow(row)) return;
    locked_[static_cast<std::size_t>(row)] = locked;
    emitRowChanged(row);
}

bool SetupGridModel::rowLocked(int row) const { return validRow(row) && locked_[static_cast<std::size_t>(row)]; }

// True once a record was shown in the row, an edit was accepted or a lock change took effect;
// clearGrid resets it.
bool SetupGridModel::rowHoldsSetup(int row) const {
    return validRow(row) && holdsSetup_[static_cast<std::size_t>(row)];
}

void SetupGridModel::setupGridAction(int /*col*/, int row) {
    if (!validRow(row) || !passwordPrompt_) return;
    const bool locked = locked_[static_cast<std::size_t>(row)];
    const std::optional<std::string> entered = passwordPrompt_(setupLockModeFor(locked), row);
    // The decision is taken on the row as it stood when the button was pressed.
    const auto change = setupLockDecision(locked, records_[static_cast<std::size_t>(row)].password, entered);
    // No decision means nothing changes: password, lock and the row's mark stay as they were.
    if (!change) return;
    records_[static_cast<std::size_t>(row)].password = change->password;
    holdsSetup_[static_cast<std::size_t>(row)] = true;
    setRowLocked(row, change->locked);
}

// The order within a row is cable, attenuator, connector, coupler. setupGridValidate unpacks the
// values by the same positions, so both places must change together.
SetupLossGrid SetupGridModel::lossGrid() const {
    SetupLossGrid grid{};
    for (int r = 0; r < setupCount; ++r) {
        const TSetupRecord& rec = records_[static_cast<std::size_t>(r)];
        grid[static_cast<std::size_t>(r)] = {rec.cableLoss, rec.attenuatorLoss, rec.connectorLoss, rec.couplerOffset};
    }
    return grid;
}

// newValue goes in as the entered value and may come back changed. For columns outside the losses
// it is left alone, which is why setData can pass a dummy after a text or flag edit.
void SetupGridModel::setupGridValidate(int colStart, int row, std::optional<double>& newValue) {
    if (!isLossColumn(colStart) || !validRow(row)) return;
    const SetupLossGrid before = lossGrid();
    SetupEditOutcome outcome = validateSetupEdit(before, colStart, row, newValue, locked_);
    if (!outcome.examined) return;
    newValue = outcome.value;
    for (int r = 0; r < setupCount; ++r) {
        const auto& values = outcome.grid[static_cast<std::size_t>(r)];
        // An edit in one row can alter others, so all rows are compared, but just those that
        // differ are written and announced.
        if (values == before[static_cast<std::size_t>(r)]) continue;
        TSetupRecord& rec = records_[static_cast<std::size_t>(r)];
        rec.cableLoss = values[0];
        rec.attenuatorLoss = values[1];
        rec.connectorLoss = values[2];
        rec.couplerOffset = values[3];
        // One signal covers the four cells, which relies on the loss columns standing side by side
        // from cable loss to coupler offset.
        emit dataChanged(index(r, colCableLoss), index(r, colCouplerOffset));
    }
    // Messages come after the write-back, so whatever the nested event loop repaints already shows
    // the adjusted losses. While the flag is set, setData refuses every commit.
    validating_ = true;
    for (const auto& message : outcome.messages) showMessage(message.text, message.caption);
    validating_ = false;
}

std::string SetupGridModel::buildSetupLine(int row) const { return encodeSetupLine(readSetupRow(row)); }

// A line can decode, fail or be ignored. The last two both return false, but error is filled in
// for a failure alone, so a caller that must tell them apart should pass it. The row is touched
// only when the line decodes.
bool SetupGridModel::parseSetupLine(std::string_view text, int row, SetupConversionError* error) {
    const SetupDecodeResult result = decodeSetupLine(text);
    if (result.failed() && error) *error = result.error;
    if (!result.decoded()) return false;
    showSetupRow(row, result.record);
    return true;
}

void SetupGridModel::emitRowChanged(int row) { emit dataChanged(index(row, 0), index(row, columnTotal - 1)); }

}  // namespace vrx
