// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Build tool: renders the program's picture to a PNG file (the help pages' picture, the
// desktop icons) or to an SVG file (the scalable desktop icon), so every copy of the picture
// comes from the one drawing in Logo.cpp.
//   vrx-logo <file.png|file.svg> <width> <height>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgGenerator>

#include <cstdio>

#include "app/Logo.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);  // fonts need a GUI application, even offscreen
    if (argc != 4) {
        std::fprintf(stderr, "usage: vrx-logo <file.png|file.svg> <width> <height>\n");
        return 2;
    }
    bool okW = false;
    bool okH = false;
    const int width = QString::fromLocal8Bit(argv[2]).toInt(&okW);
    const int height = QString::fromLocal8Bit(argv[3]).toInt(&okH);
    if (!okW || !okH || width < 1 || height < 1 || width > 4096 || height > 4096) {
        std::fprintf(stderr, "vrx-logo: bad size %s x %s\n", argv[2], argv[3]);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    if (file.endsWith(QStringLiteral(".svg"))) {
        // The painter's paths, gradients and texts as SVG elements: the icon stays sharp at
        // any size a desktop asks for.
        QSvgGenerator svg;
        svg.setFileName(file);
        svg.setSize({width, height});
        svg.setViewBox(QRect(0, 0, width, height));
        svg.setTitle(QStringLiteral("VRXTool"));
        QPainter painter;
        if (!painter.begin(&svg)) {
            std::fprintf(stderr, "vrx-logo: cannot write %s\n", argv[1]);
            return 1;
        }
        vrx::paintProgramLogo(painter, QRectF(0, 0, width, height));
        return painter.end() ? 0 : 1;
    }
    const QImage image = vrx::programLogoImage({width, height});
    if (!image.save(file, "PNG")) {
        std::fprintf(stderr, "vrx-logo: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
