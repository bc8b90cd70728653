// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The picture buttons' art: every face is drawn in the palette in force, in the ink of the
// mode asked for. (That each face differs and is drawn sharp at every scale is checked on
// the main window's buttons, in tests/app.)

#include "display/ButtonArt.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>

#include <gtest/gtest.h>

#include <array>

namespace vrx {
namespace {

constexpr std::array<Picture, 5> pictures = {Picture::scale, Picture::fwdUnits, Picture::rflUnits, Picture::elemType,
                                             Picture::avgPeak};

// Restores the application's palette after a case that changes it.
class ButtonArtTest : public ::testing::Test {
protected:
    ButtonArtTest() : saved_(QGuiApplication::palette()) {}
    ~ButtonArtTest() override { QGuiApplication::setPalette(saved_); }

    static QImage face(Picture which, QIcon::Mode mode) {
        return buttonImage(which).pixmap(QSize(32, 32), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
    }
    static bool hasColour(const QImage& image, QColor colour) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == colour) return true;
        return false;
    }

private:
    QPalette saved_;
};

TEST_F(ButtonArtTest, EveryFaceIsDrawnInTheInkOfItsMode) {
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(0x10, 0x20, 0x30));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x90, 0x91, 0x92));
    palette.setColor(QPalette::Active, QPalette::Button, QColor(0xF0, 0xF0, 0xF0));
    palette.setColor(QPalette::Disabled, QPalette::Button, QColor(0xF0, 0xF0, 0xF0));
    QGuiApplication::setPalette(palette);
    for (Picture p : pictures) {
        const QImage normal = face(p, QIcon::Normal);
        const QImage disabled = face(p, QIcon::Disabled);
        EXPECT_TRUE(hasColour(normal, QColor(0x10, 0x20, 0x30))) << int(p);
        EXPECT_FALSE(hasColour(normal, QColor(0x90, 0x91, 0x92))) << int(p);
        EXPECT_TRUE(hasColour(disabled, QColor(0x90, 0x91, 0x92))) << int(p);
        EXPECT_NE(normal, disabled) << int(p);
    }
}

// The accent stands out from the button's colour: dark blue on a light button, light blue
// on a dark one.
TEST_F(ButtonArtTest, TheAccentFollowsTheButtonsLightness) {
    struct Case {
        QColor button;
        QColor accent;
    };
    for (const Case& c : {Case{QColor(0xF0, 0xF0, 0xF0), QColor(0x00, 0x60, 0xB0)},
                          Case{QColor(0x30, 0x30, 0x30), QColor(0x6A, 0xB0, 0xFF)}}) {
        QPalette palette = QGuiApplication::palette();
        palette.setColor(QPalette::Active, QPalette::Button, c.button);
        QGuiApplication::setPalette(palette);
        // The scale's needle is drawn in the accent.
        EXPECT_TRUE(hasColour(face(Picture::scale, QIcon::Normal), c.accent)) << c.button.name().toStdString();
    }
}

}  // namespace
}  // namespace vrx
