#pragma once
// STUB: replaced by the logging-frequency dialog.
#include <QDialog>
namespace vrx {
class TfrmLogFreq : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogFreq(QWidget* parent = nullptr) : QDialog(parent) { setWindowTitle("Logging Frequency"); }
};
}  // namespace vrx
