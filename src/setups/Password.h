#pragma once
// STUB: replaced by the password dialog.
#include <QDialog>
namespace vrx {
class TfrmPassword : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPassword(QWidget* parent = nullptr) : QDialog(parent) { setWindowTitle("Password"); }
};
}  // namespace vrx
