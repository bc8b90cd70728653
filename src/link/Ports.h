// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Ports dialog ("Comm > Ports..."): which device or network address each of COM1 to COM4
// leads to. It lists the serial devices present, with the stable name udev gives each, and
// takes a typed device path or tcp://host:port; an entry that is neither is refused with its
// reason. It shows where an environment variable VRXTOOL_COMn overrides an entry.

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "link/PortChoices.h"
#include "link/SerialDevices.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vrx {

class TfrmPorts : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPorts(QWidget* parent = nullptr);

    // Fills the dialog with the current entries, runs it modally and gives the entries
    // chosen, or nothing when the user cancelled.
    std::optional<std::array<QString, 4>> editPorts(const std::array<QString, 4>& current);

    // The dialog's state without running it (editPorts uses these; tests call them around
    // show()).
    void load(const std::array<QString, 4>& current);
    std::array<QString, 4> entries() const;
    // Lists the devices present again.
    void refreshDevices();
    // Checks the entries; a refused one is told (with its COM item and the reason), gets
    // the focus, and the dialog stays open. True when the dialog was accepted.
    bool btnOkClick();
    // Puts the selected device's stable name (or path) into COMn's entry.
    void btnUseClick(int n);

    // The devices present; by default the system's serial ports with their by-id names.
    std::function<std::vector<SerialDeviceInfo>()> listDevices;

    QTableWidget* lbDevices;
    QPushButton* btnRefresh;
    std::array<QLineEdit*, 4> txtCom{};
    std::array<QPushButton*, 4> btnUse{};
    std::array<QLabel*, 4> lblOverride{};  // shown while VRXTOOL_COMn is set
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    std::vector<SerialDeviceInfo> devices_;
};

}  // namespace vrx
