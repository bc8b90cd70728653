// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Logo.h"

#include <QFont>
#include <QIcon>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vrx {

void paintProgramLogo(QPainter& p, const QRectF& rect) {
    const qreal designW = programLogoSize.width();
    const qreal designH = programLogoSize.height();
    const qreal scale = std::min(rect.width() / designW, rect.height() / designH);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(rect.center().x() - designW * scale / 2, rect.center().y() - designH * scale / 2);
    p.scale(scale, scale);

    // Case with a lighter front panel.
    QLinearGradient caseShade(0, 8, 0, 204);
    caseShade.setColorAt(0, QColor(0x5a, 0x63, 0x6e));
    caseShade.setColorAt(1, QColor(0x2b, 0x30, 0x37));
    p.setPen(QPen(QColor(0x1c, 0x20, 0x25), 3));
    p.setBrush(caseShade);
    p.drawRoundedRect(QRectF(6, 8, 403, 196), 18, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd9, 0xdd, 0xe2));
    p.drawRoundedRect(QRectF(18, 20, 379, 172), 10, 10);

    // Readout window: a forward reading with its unit and a smaller reflected line.
    QLinearGradient glass(0, 34, 0, 122);
    glass.setColorAt(0, QColor(0x1f, 0x4d, 0x2c));
    glass.setColorAt(1, QColor(0x0d, 0x2a, 0x16));
    p.setBrush(glass);
    p.setPen(QPen(QColor(0x22, 0x26, 0x2b), 3));
    p.drawRoundedRect(QRectF(34, 34, 262, 92), 6, 6);

    QFont digits(QStringLiteral("Liberation Mono"));
    digits.setPixelSize(54);
    digits.setBold(true);
    p.setFont(digits);
    p.setPen(QColor(0x9c, 0xff, 0x7a));
    p.drawText(QRectF(44, 38, 200, 66), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("25.0"));
    QFont small(QStringLiteral("Liberation Sans"));
    small.setPixelSize(22);
    small.setBold(true);
    p.setFont(small);
    p.drawText(QRectF(250, 58, 40, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("W"));
    small.setPixelSize(14);
    small.setBold(false);
    p.setFont(small);
    p.setPen(QColor(0x6f, 0xc8, 0x58));
    p.drawText(QRectF(46, 100, 240, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("FWD        RFL 1.2 W"));

    // Front-panel keys.
    const QColor keyColours[] = {QColor(0x3d, 0x6f, 0xb6), QColor(0x3d, 0x6f, 0xb6), QColor(0x3d, 0x6f, 0xb6),
                                 QColor(0xc2, 0x3b, 0x2f)};
    for (int i = 0; i < 4; ++i) {
        p.setPen(QPen(QColor(0x22, 0x26, 0x2b), 2));
        p.setBrush(keyColours[i]);
        p.drawRoundedRect(QRectF(40 + i * 64, 144, 50, 28), 5, 5);
    }

    // Sensor socket: a hexagonal nut round a gold pin, and the start of the sensor cable.
    const QPointF socket(348, 80);
    QPainterPath cable;
    cable.moveTo(socket);
    cable.cubicTo(QPointF(348, 150), QPointF(395, 150), QPointF(400, 200));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x1a, 0x1a, 0x1a), 12, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(cable);
    QPolygonF nut;
    for (int i = 0; i < 6; ++i) {
        const qreal a = (60.0 * i + 30.0) * 3.14159265358979 / 180.0;
        nut << socket + QPointF(34 * std::cos(a), 34 * std::sin(a));
    }
    p.setPen(QPen(QColor(0x5b, 0x5f, 0x64), 2));
    p.setBrush(QColor(0xb9, 0xbe, 0xc4));
    p.drawPolygon(nut);
    p.setBrush(QColor(0x8a, 0x8f, 0x95));
    p.drawEllipse(socket, 20, 20);
    p.setBrush(QColor(0xe0, 0xb0, 0x3a));
    p.setPen(Qt::NoPen);
    p.drawEllipse(socket, 6, 6);

    // Power lamp.
    p.setBrush(QColor(0x4c, 0xd1, 0x37));
    p.setPen(QPen(QColor(0x22, 0x26, 0x2b), 1.5));
    p.drawEllipse(QPointF(348, 158), 7, 7);

    p.restore();
}

QImage programLogoImage(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintProgramLogo(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

namespace {

constexpr int iconSides[] = {16, 32, 48, 64, 128, 256};

// The icon over the build's pictures, each read the first time a size needs it. QIcon's own
// addFile() opens every file at once to learn its format, and the first image reader of a
// process looks through the image plug-ins: work that a run which never shows the icon (or
// shows one size of it) need not do at start.
class BuiltIconEngine : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
        const int want = std::max(size.width(), size.height());
        std::size_t pick = std::size(iconSides) - 1;
        for (std::size_t i = 0; i < std::size(iconSides); ++i) {
            if (iconSides[i] >= want) {
                pick = i;
                break;
            }
        }
        QPixmap& loaded = loaded_[pick];
        if (loaded.isNull()) loaded = QPixmap(QStringLiteral(":/vrxtool/icon-%1.png").arg(iconSides[pick]));
        if (loaded.isNull() || loaded.size() == size) return loaded;
        return loaded.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QSize actualSize(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }
    QList<QSize> availableSizes(QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
        QList<QSize> sizes;
        for (int side : iconSides) sizes.append(QSize(side, side));
        return sizes;
    }
    QIconEngine* clone() const override { return new BuiltIconEngine(*this); }
    QString key() const override { return QStringLiteral("vrxtool-built-icon"); }

private:
    QPixmap loaded_[std::size(iconSides)];
};

}  // namespace

QIcon programIcon() { return QIcon(new BuiltIconEngine); }

QPixmap programLogoPicture() { return QPixmap(QStringLiteral(":/vrxtool/meter.png")); }

}  // namespace vrx
