// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/ButtonArt.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace vrx {

// Draws the faces of the picture buttons as vector art on a 32 by 32 grid and wraps them in icons.
// buttonImage hands a PictureEngine to a QIcon, Qt calls the engine when it needs a face, and the
// engine scales its painter to the grid before drawPicture lays down the strokes. The colours are
// read from the application palette on each call, so a face painted after a palette change comes
// out in the new colours. windowFont also sets the unit text on the two arrow faces.
QFont windowFont(int pixels) {
    QFont f;
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(pixels);
    return f;
}

void drawPicture(QPainter& p, Picture which, QIcon::Mode mode) {
    const QPalette palette = QGuiApplication::palette();
    // Disabled alone picks another colour group; normal, active and selected faces share the
    // active colours.
    const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
    const QColor ink = palette.color(group, QPalette::ButtonText);
    // Lightness runs from 0 to 1, so a button colour at 0.2 takes the pale accents and one at 0.8
    // the deep ones.
    const bool darkButton = palette.color(group, QPalette::Button).lightnessF() < 0.5;
    const QColor accent = darkButton ? QColor(0x6A, 0xB0, 0xFF) : QColor(0x00, 0x60, 0xB0);
    const QColor alarm = darkButton ? QColor(0xFF, 0x7A, 0x66) : QColor(0xC0, 0x30, 0x20);
    const QColor fill = darkButton ? palette.color(group, QPalette::Button).lighter(170) : QColor(0xD0, 0xD0, 0xD0);
    p.setRenderHint(QPainter::Antialiasing);
    // This pen draws the arc, the sensor outline and the pulse; cases that need a colour replace
    // it later.
    p.setPen(QPen(ink, 2));
    switch (which) {
        case Picture::scale: {
            // A meter scale with its needle.
            p.drawArc(QRectF(3, 7, 26, 26), 30 * 16, 120 * 16);
            // Five ticks at -60, -30, 0, 30 and 60 degrees, each turned about (16, 20), the centre
            // of the arc's circle. They run from radius 13 in to 10. Without save and restore the
            // turns would add up.
            for (int i = 0; i <= 4; ++i) {
                p.save();
                p.translate(16, 20);
                p.rotate(-60 + 30 * i);
                p.drawLine(QPointF(0, -13), QPointF(0, -10));
                p.restore();
            }
            p.setPen(QPen(accent, 2));
            p.drawLine(QPointF(16, 26), QPointF(22, 9));
            p.setBrush(ink);
            p.drawEllipse(QPointF(16, 26), 2, 2);
            break;
        }
        case Picture::fwdUnits:
        case Picture::rflUnits: {
            // An arrow towards the load (forward) or back from it (reflected), with a unit.
            const bool fwd = which == Picture::fwdUnits;
            p.setPen(QPen(accent, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The reflected arrow is the forward one mirrored about x = 16: the tip at 28 becomes
            // 4 and the barb ends at 21 become 11.
            const qreal tip = fwd ? 28 : 4, tail = fwd ? 4 : 28, back = fwd ? 21 : 11;
            p.drawLine(QPointF(tail, 9), QPointF(tip, 9));
            p.drawLine(QPointF(tip, 9), QPointF(back, 3));
            p.drawLine(QPointF(tip, 9), QPointF(back, 15));
            // Text is drawn in the pen's colour, so the accent pen has to give way to the ink
            // first.
            p.setPen(ink);
            QFont f = windowFont(13);
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRectF(0, 15, 32, 17), Qt::AlignCenter, QStringLiteral("dBm"));
            break;
        }
        case Picture::elemType: {
            // A sensor head on its cable.
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(4, 9, 16, 14), 3, 3);
            p.drawLine(QPointF(20, 16), QPointF(29, 16));
            p.setPen(QPen(accent, 2));
            p.drawLine(QPointF(8, 16), QPointF(16, 16));
            p.drawLine(QPointF(12, 12), QPointF(12, 20));
            break;
        }
        case Picture::avgPeak: {
            // A pulsed envelope with its peak and its average.
            QPainterPath wave;
            wave.moveTo(2, 26);
            wave.lineTo(8, 26);
            wave.lineTo(10, 8);
            wave.lineTo(14, 8);
            wave.lineTo(16, 26);
            wave.lineTo(20, 26);
            wave.lineTo(22, 8);
            wave.lineTo(26, 8);
            wave.lineTo(28, 26);
            wave.lineTo(30, 26);
            p.drawPath(wave);
            p.setPen(QPen(accent, 1.5, Qt::DashLine));
            p.drawLine(QPointF(2, 6), QPointF(30, 6));
            p.setPen(QPen(alarm, 1.5));
            p.drawLine(QPointF(2, 19), QPointF(30, 19));
            break;
        }
    }
}

namespace {

// Drawn anew at whatever size and device pixel ratio a button asks for, so the faces stay
// sharp at any scale, and in the colours of the palette in force.
class PictureEngine : public QIconEngine {
public:
    explicit PictureEngine(Picture which) : which_(which) {}
    // The art changes transform, pen, brush and font, so save and restore give Qt its painter back
    // as it was. Width and height scale separately: a 64 by 32 rect stretches the art to twice its
    // width.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State /*state*/) override {
        painter->save();
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 32.0, rect.height() / 32.0);
        drawPicture(*painter, which_, mode);
        painter->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        // A new pixmap holds undefined pixels, and the button has to show through around the
        // strokes.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    // The picture is the engine's whole state, so a new engine with the same value is a full copy;
    // the caller owns it.
    QIconEngine* clone() const override { return new PictureEngine(which_); }

private:
    Picture which_;
};

}  // namespace

// The QIcon takes ownership of the engine and shares it among the icon's copies.
QIcon buttonImage(Picture which) { return QIcon(new PictureEngine(which)); }

}  // namespace vrx
