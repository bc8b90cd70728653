#pragma once
// STUB: replaced by the setup editor.
#include <QDialog>
namespace vrx {
class TfrmSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetup(QWidget* parent = nullptr) : QDialog(parent) { setWindowTitle("VRX Setups"); }
};
}  // namespace vrx
