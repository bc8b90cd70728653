#pragma once
// STUB: replaced by the meter-link form.
#include "app/MeterState.h"
#include <QObject>
namespace vrx {
class TfrmComm : public QObject {
    Q_OBJECT
public:
    explicit TfrmComm(MeterState& state, QObject* parent = nullptr) : QObject(parent), state_(state) {}
private:
    MeterState& state_;
};
}  // namespace vrx
