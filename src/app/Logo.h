#pragma once
// The program's picture: a bench RF power meter (case, lit readout, keys, sensor socket),
// drawn with QPainter so no bitmap has to be shipped. The About box shows it stretched, the
// window icon and the desktop icon are rendered from the same drawing.

#include <QImage>
#include <QRectF>
#include <QSize>

class QPainter;
class QIcon;

namespace vrx {

// The size the drawing is designed at (width : height of the About box's picture).
inline constexpr QSize programLogoSize{415, 212};

// Paints the meter into rect, keeping its proportions and centring it.
void paintProgramLogo(QPainter& painter, const QRectF& rect);

// The drawing on a transparent image of the given size.
QImage programLogoImage(QSize size = programLogoSize);

// Square images of the drawing at the usual icon sizes.
QIcon programIcon();

}  // namespace vrx
