// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/FontFit.h"

#include <QFontMetrics>
#include <QRect>

#include <algorithm>

namespace vrx {

namespace {

// Measures text with QFontMetrics to shrink a font or enlarge a label. fontToFit repeats the fits
// check after each step down, while fitLabelToText keeps the font and grows the widget instead.
bool fits(const QFont& font, const QString& text, QSize room, bool wrap) {
    const QFontMetrics fm(font);
    if (!wrap) return fm.horizontalAdvance(text) <= room.width() && fm.height() <= room.height();
    // Every word must fit a line by itself, and the wrapped lines the height.
    const QRect need = fm.boundingRect(QRect(QPoint(0, 0), room), Qt::TextWordWrap | Qt::AlignCenter, text);
    return need.width() <= room.width() && need.height() <= room.height();
}

}  // namespace

QFont fontToFit(QFont font, const QString& text, QSize room, bool wrap) {
    while (!fits(font, text, room, wrap)) {
        // pointSizeF() is -1 for a font set in pixels, so the size is stepped in the unit it was
        // given in.
        if (font.pointSizeF() > 0) {
            if (font.pointSizeF() <= 5.0) break;
            font.setPointSizeF(font.pointSizeF() - 0.25);
        } else {
            // Tested before the step, so 11 px goes down to 7 at the lowest and is returned even
            // if the text still does not fit.
            if (font.pixelSize() <= 7) break;
            font.setPixelSize(font.pixelSize() - 1);
        }
    }
    return font;
}

void fitLabelToText(QLabel* label) {
    label->adjustSize();
    const QFontMetrics fm(label->font());
    const QString text = label->text();
    // Ink can overhang the advance, as in slanted faces, so the widest measure wins.
    label->resize(std::max({label->width(), fm.horizontalAdvance(text), fm.boundingRect(text).width()}),
                  std::max(label->height(), fm.height()));
}

}  // namespace vrx
