// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The big readout window: a resizable window (full screen on F11, back on F11 or Esc) with
// the panel's readings scaled to its size. It follows the samples of the channel it is given
// only while shown, and reads the panel's display model after each one, so it shows what
// the panel shows and costs nothing while closed.

#include "base/MeterSample.h"
#include "display/BigReadout.h"

#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QLabel;

namespace vrx {

class BigReadoutView : public QWidget, private SampleSubscriber {
    Q_OBJECT
public:
    // `samples`: the channel's samples; `model`: the panel's display model. Both outlive it.
    BigReadoutView(SampleStream& samples, const DisplayModel& model, QWidget* parent = nullptr);
    ~BigReadoutView() override;

    // While a lost port is being retried.
    std::function<bool()> reconnecting;
    // The active alarms, one line each, with their values.
    std::function<std::vector<std::string>()> activeAlarms;

    // Reads the model again and lays the window out.
    void refresh();
    bool following() const { return subscribed_; }
    const BigReadoutContent& content() const { return content_; }
    const BigReadoutLayout& layoutNow() const { return layout_; }
    // The alarm colour on this window's background (at least 4.5 : 1).
    QColor alarmInk() const;

    QLabel* modesLabel = nullptr;
    QLabel* fwdValue = nullptr;
    QLabel* fwdUnit = nullptr;
    QLabel* rflValue = nullptr;
    QLabel* rflUnit = nullptr;
    QLabel* stateLabel = nullptr;
    std::array<QLabel*, maxAlarmLines> alarmLabels{};

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onSample(const MeterSample& sample) override;
    void place();

    SampleStream& samples_;
    const DisplayModel& model_;
    bool subscribed_ = false;
    BigReadoutContent content_;
    BigReadoutLayout layout_;
};

}  // namespace vrx
