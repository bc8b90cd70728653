// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The art of the main window's five picture buttons, and the window's font, which their
// unit text is set in too.

#include <QFont>
#include <QIcon>

class QPainter;

namespace vrx {

// Liberation Sans has the metrics of the faces the panel was laid out for; DejaVu Sans
// stands in where it is missing.
QFont windowFont(int pixels);

enum class Picture { scale, fwdUnits, rflUnits, elemType, avgPeak };

// The faces of the five picture buttons, drawn on a 32 x 32 design grid in the colours of
// the palette: the button's text colour for the ink, and accents that stand out from the
// button's own colour, light or dark.
void drawPicture(QPainter& p, Picture which, QIcon::Mode mode);

// The icon of a picture button: drawPicture at the size and in the palette asked for.
QIcon buttonImage(Picture which);

}  // namespace vrx
