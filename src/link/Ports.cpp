// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/Ports.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QTableWidget>
#include <QVBoxLayout>

#include "base/Messages.h"
#include "link/PortAddress.h"

namespace vrx {

namespace {

// Builds the Ports dialog and moves text between its four COM entries and the caller. editPorts
// loads the current entries, which also fills the device table, runs the dialog and reads the
// entries back. devices_ holds the list behind the table, row for row, so the current row number
// finds the device whose name goes into an entry. OK closes the dialog only once checkPortEntries
// refuses nothing.
const char* const portsCaption = "Ports";

QString q(const std::string& s) { return QString::fromStdString(s); }

// A variable that is unset and one that is set but empty both give an empty string, so either
// counts as no override.
QString environmentEntry(int n) {
    return qEnvironmentVariable(QStringLiteral("VRXTOOL_COM%1").arg(n).toLatin1().constData());
}

// This order must match the header labels and the cells array in refreshDevices; columnCount has
// to stay last to give the number of columns.
enum Column { colDevice, colStableName, colDescription, colManufacturer, colSerialNumber, columnCount };

}  // namespace

// The table stays empty until load or refreshDevices runs, so listDevices can be replaced before
// the first look at the devices.
TfrmPorts::TfrmPorts(QWidget* parent) : QDialog(parent), listDevices(systemSerialDevices) {
    setObjectName(QStringLiteral("frmPorts"));
    setWindowTitle(QStringLiteral("Ports"));
    auto* layout = new QVBoxLayout(this);

    auto* devicesLabel = new QLabel(QStringLiteral("Serial devices on this computer:"), this);
    layout->addWidget(devicesLabel);
    lbDevices = new QTableWidget(0, columnCount, this);
    lbDevices->setObjectName(QStringLiteral("lbDevices"));
    lbDevices->setHorizontalHeaderLabels({QStringLiteral("Device"), QStringLiteral("Stable name"),
                                          QStringLiteral("Description"), QStringLiteral("Manufacturer"),
                                          QStringLiteral("Serial number")});
    lbDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
    lbDevices->setSelectionMode(QAbstractItemView::SingleSelection);
    lbDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbDevices->verticalHeader()->hide();
    lbDevices->horizontalHeader()->setStretchLastSection(true);
    lbDevices->setMinimumSize(640, 140);
    devicesLabel->setBuddy(lbDevices);
    layout->addWidget(lbDevices);
    btnRefresh = new QPushButton(QStringLiteral("&Refresh"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    auto* refreshRow = new QHBoxLayout;
    refreshRow->addStretch();
    refreshRow->addWidget(btnRefresh);
    layout->addLayout(refreshRow);
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmPorts::refreshDevices);

    auto* entriesLabel =
        new QLabel(QStringLiteral("Each COM item leads to a device path (such as /dev/ttyUSB0) or to a meter on the "
                                  "network (tcp://host:port). Empty: the standard device."),
                   this);
    entriesLabel->setWordWrap(true);
    layout->addWidget(entriesLabel);
    auto* grid = new QGridLayout;
    // Each COM item takes two grid rows, the entry and its override note below it: COM3 (i = 2)
    // uses rows 4 and 5.
    for (int i = 0; i < 4; ++i) {
        const int n = i + 1;
        auto* label = new QLabel(QStringLiteral("COM&%1:").arg(n), this);
        txtCom[i] = new QLineEdit(this);
        txtCom[i]->setObjectName(QStringLiteral("txtCom%1").arg(n));
        // Device numbers count from 0 while the COM items count from 1: COM1 shows /dev/ttyS0.
        txtCom[i]->setPlaceholderText(QStringLiteral("/dev/ttyS%1").arg(i));
        label->setBuddy(txtCom[i]);
        btnUse[i] = new QPushButton(QStringLiteral("Use Selected"), this);
        btnUse[i]->setObjectName(QStringLiteral("btnUse%1").arg(n));
        btnUse[i]->setEnabled(false);
        // n is captured by value because it no longer exists when the click arrives.
        connect(btnUse[i], &QPushButton::clicked, this, [this, n] { btnUseClick(n); });
        lblOverride[i] = new QLabel(this);
        lblOverride[i]->setObjectName(QStringLiteral("lblOverride%1").arg(n));
        lblOverride[i]->setWordWrap(true);
        lblOverride[i]->hide();
        grid->addWidget(label, 2 * i, 0);
        grid->addWidget(txtCom[i], 2 * i, 1);
        grid->addWidget(btnUse[i], 2 * i, 2);
        grid->addWidget(lblOverride[i], 2 * i + 1, 1, 1, 2);
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    connect(lbDevices, &QTableWidget::itemSelectionChanged, this, [this] {
        const bool selected = !lbDevices->selectedItems().isEmpty();
        for (QPushButton* b : btnUse) b->setEnabled(selected);
    });

    auto* buttons = new QDialogButtonBox(this);
    btnOk = buttons->addButton(QDialogButtonBox::Ok);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(820, 480);
}

void TfrmPorts::load(const std::array<QString, 4>& current) {
    for (int i = 0; i < 4; ++i) {
        txtCom[i]->setText(current[i]);
        const QString env = environmentEntry(i + 1);
        // The note only informs: the entry stays editable and its text is still returned.
        lblOverride[i]->setVisible(!env.isEmpty());
        // The environment text is put in last, so a percent sign followed by a digit in it is not
        // taken for a placeholder.
        lblOverride[i]->setText(
            QStringLiteral("VRXTOOL_COM%1 is set: COM%1 opens %2, whatever is entered here.").arg(i + 1).arg(env));
    }
    refreshDevices();
}

std::array<QString, 4> TfrmPorts::entries() const {
    std::array<QString, 4> out;
    for (int i = 0; i < 4; ++i) out[i] = txtCom[i]->text().trimmed();
    return out;
}

void TfrmPorts::refreshDevices() {
    // An empty listDevices gives an empty table; calling it would throw.
    devices_ = listDevices ? listDevices() : std::vector<SerialDeviceInfo>{};
    lbDevices->clearContents();
    lbDevices->setRowCount(static_cast<int>(devices_.size()));
    for (int r = 0; r < static_cast<int>(devices_.size()); ++r) {
        const SerialDeviceInfo& d = devices_[static_cast<std::size_t>(r)];
        const std::string cells[columnCount] = {d.path, d.stableName, d.description, d.manufacturer, d.serialNumber};
        // The table takes ownership of each item and deletes it when the contents are cleared.
        for (int c = 0; c < columnCount; ++c) lbDevices->setItem(r, c, new QTableWidgetItem(q(cells[c])));
    }
    lbDevices->resizeColumnsToContents();
}

void TfrmPorts::btnUseClick(int n) {
    const int row = lbDevices->currentRow();
    // currentRow is -1 when no cell is current, and such a call leaves the entry as it was.
    if (n < 1 || n > 4 || row < 0 || row >= static_cast<int>(devices_.size())) return;
    txtCom[n - 1]->setText(q(entryForDevice(devices_[static_cast<std::size_t>(row)])));
}

bool TfrmPorts::btnOkClick() {
    std::array<std::string, 4> typed;
    const std::array<QString, 4> current = entries();
    for (std::size_t i = 0; i < typed.size(); ++i) typed[i] = current[i].toStdString();
    const PortEntriesCheck check = checkPortEntries(typed);
    // refusedCom counts from 1: with COM3 refused, txtCom[2] gets the focus and its text is
    // selected, ready to be typed over.
    if (check.refusedCom != 0) {
        showMessage("COM" + std::to_string(check.refusedCom) + ": " + check.reason, portsCaption);
        txtCom[check.refusedCom - 1]->setFocus();
        txtCom[check.refusedCom - 1]->selectAll();
        return false;
    }
    accept();
    return true;
}

std::optional<std::array<QString, 4>> TfrmPorts::editPorts(const std::array<QString, 4>& current) {
    load(current);
    // A refused OK does not end exec, so Accepted means the entries passed the check. Their text
    // can still be read afterwards because closing the dialog only hides its widgets.
    if (exec() != QDialog::Accepted) return std::nullopt;
    return entries();
}

}  // namespace vrx
