#pragma once
// STUB: replaced by the About box.
#include <QDialog>
namespace vrx {
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr) : QDialog(parent) { setWindowTitle("VRX Orvelo"); }
};
}  // namespace vrx
