// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's picture: a bench RF power meter (case, lit readout, keys, sensor socket),
// drawn with QPainter so no bitmap has to be kept in the sources. The build draws it once
// (vrx-logo) at the icon sizes, for the help pages and for the desktop; the program loads
// those pictures, built into it, rather than drawing them at every start.

#include <QImage>
#include <QRectF>
#include <QSize>

class QPainter;
class QIcon;
class QPixmap;

namespace vrx {

// The size the drawing is designed at (width : height of the About box's picture).
inline constexpr QSize programLogoSize{415, 212};

// Paints the meter into rect, keeping its proportions and centring it.
void paintProgramLogo(QPainter& painter, const QRectF& rect);

// The drawing on a transparent image of the given size.
QImage programLogoImage(QSize size = programLogoSize);

// The window icon: the drawing at the usual icon sizes, as the build drew them. Each size is
// read when first needed.
QIcon programIcon();
// The About box's picture, as the build drew it at programLogoSize.
QPixmap programLogoPicture();

}  // namespace vrx
