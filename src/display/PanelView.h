#pragma once
// Draws the display model on the main window: one QLabel per text and annunciator label of
// the model, children of the window's client area at the model's places, with the looks of
// the meter's display. render() touches only the widgets whose model entry changed since the
// last render.

#include "display/DisplayModel.h"

#include <QFont>

#include <array>
#include <cstdint>

class QColor;
class QLabel;
class QWidget;

namespace vrx {

// The font of each look; the one place where the faces are chosen.
QFont panelFont(Look look);

// The ink of the key labels: the desktop's active-border colour. Qt's palette has no role
// for it, so it is the usual value of that system colour, a light grey.
QColor keyLabelInk();

class PanelView {
public:
    // Creates the labels as children of `clientArea` and draws `model` once.
    PanelView(QWidget* clientArea, const DisplayModel& model);

    // Brings the widgets up to date with `model`; returns how many widgets it changed.
    int render(const DisplayModel& model);

    QLabel* label(LabelId id) const { return labels_[id]; }
    QLabel* text(TextId id) const { return texts_[id]; }

private:
    void setText(TextId id, const std::string& text);

    std::array<QLabel*, labelCount> labels_{};
    std::array<QLabel*, textCount> texts_{};
    std::array<QFont, textCount> textFonts_{};
    std::array<std::uint64_t, labelCount> labelSeen_{};
    std::array<std::uint64_t, textCount> textSeen_{};
    const DisplayModel* lastModel_ = nullptr;
    std::uint64_t lastRevision_ = 0;
};

}  // namespace vrx
