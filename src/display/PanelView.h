// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Draws the display model on the main window: one QLabel per text and annunciator label of
// the model, children of the window's client area at the model's places, with the looks of
// the meter's display. render() touches only the widgets whose model entry changed since the
// last render.

#include "display/DisplayModel.h"

#include <QColor>
#include <QFont>
#include <QPalette>

#include <array>
#include <cstdint>
#include <map>

class QColor;
class QLabel;
class QWidget;

namespace vrx {

// The font of each look of the display area (the picture buttons take theirs from
// windowFont, display/ButtonArt.h).
QFont panelFont(Look look);

// The ink of the key labels on their box (the window-text colour): the desktop's
// active-border colour. Qt's palette has no role for it, so it is the usual value of that
// system colour, a light grey; on the light box of a dark theme, where that grey could not be
// read, a dark grey.
QColor keyLabelInk(const QColor& box);

class PanelView {
public:
    // Creates the labels as children of `clientArea` and draws `model` once.
    PanelView(QWidget* clientArea, const DisplayModel& model);

    // Brings the widgets up to date with `model`; returns how many widgets it changed.
    int render(const DisplayModel& model);

    // Draws a readout or a label in the alarm colour, or back in its own; its text, font and
    // place stay as they are.
    void showAlarm(TextId id, bool on);
    void showAlarm(LabelId id, bool on);
    static QColor alarmColour();

    QLabel* label(LabelId id) const { return labels_[id]; }
    QLabel* text(TextId id) const { return texts_[id]; }

private:
    void setText(TextId id, const std::string& text);
    void showAlarm(QLabel* w, bool on);

    std::array<QLabel*, labelCount> labels_{};
    std::array<QLabel*, textCount> texts_{};
    std::array<QFont, textCount> textFonts_{};
    std::array<std::uint64_t, labelCount> labelSeen_{};
    std::array<std::uint64_t, textCount> textSeen_{};
    const DisplayModel* lastModel_ = nullptr;
    std::uint64_t lastRevision_ = 0;
    // The palettes of the labels now in the alarm colour, as they were before.
    std::map<QLabel*, QPalette> normalPalettes_;
};

}  // namespace vrx
