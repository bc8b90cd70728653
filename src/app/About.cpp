// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/About.h"

#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "app/Logo.h"
#include "app/Version.h"
#include "display/FontFit.h"

#ifndef VRX_RELEASE_DATE
#error "VRX_RELEASE_DATE must be defined by the build (the Debian changelog's newest date)"
#endif

namespace vrx {

namespace {

QLabel* makeLabel(QWidget* parent, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    // One line up to the box's right edge: a wider face than the design's gets smaller.
    label->setFont(fontToFit(label->font(), text, {parent->width() - x, 1 << 16}));
    fitLabelToText(label);
    return label;
}

}  // namespace

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("VRX Orvelo"));
    // A fixed dialog frame with a title and no minimise, maximise, help or close buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(262, 257);
    move(114, 122);

    // The nearest installed faces: Liberation Sans for the dialog, and its heaviest cut in
    // place of a black display face for the name.
    QFont dialogFont(QStringLiteral("Liberation Sans"));
    dialogFont.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    dialogFont.setPixelSize(11);
    setFont(dialogFont);

    Label1 = new QLabel(QStringLiteral("VRX Orvelo"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont nameFont(QStringLiteral("Liberation Sans"));
    nameFont.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    nameFont.setPixelSize(32);
    nameFont.setWeight(QFont::Black);
    Label1->setFont(nameFont);
    Label1->setGeometry(24, 0, 213, 45);

    lblVersion = makeLabel(this, QStringLiteral("Version: X.X.X.X"), 27, 48);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblDate = makeLabel(this, QStringLiteral("XX/XX/XXXX"), 169, 48);
    lblDate->setObjectName(QStringLiteral("lblDate"));

    ProgramIcon = new QLabel(this);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(24, 64, 217, 81);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(programLogoPicture());

    // The version and its date above are those of the first release; the present release's
    // own date goes with the maker's notice.
    lblCopyright = makeLabel(this, QStringLiteral("\u00a9 2001-2026 Orvelo. This release: " VRX_RELEASE_DATE), 31, 152);
    lblCopyright->setObjectName(QStringLiteral("lblCopyright"));

    lblXGrid = new QLabel(QStringLiteral("Setup grid by the Qt toolkit, \u00a9 The Qt Company Ltd."), this);
    lblXGrid->setObjectName(QStringLiteral("lblXGrid"));
    lblXGrid->setGeometry(59, 168, 139, 26);
    lblXGrid->setWordWrap(true);
    lblXGrid->setFont(fontToFit(lblXGrid->font(), lblXGrid->text(), lblXGrid->size(), true));

    btnAboutOK = new QPushButton(QStringLiteral("OK"), this);
    btnAboutOK->setObjectName(QStringLiteral("btnAboutOK"));
    btnAboutOK->setGeometry(82, 200, 97, 41);
    btnAboutOK->setDefault(true);
    connect(btnAboutOK, &QPushButton::clicked, this, &TfrmAbout::btnAboutOKClick);

    setWindowIcon(programIcon());
}

void TfrmAbout::refreshVersionTexts() {
    lblVersion->setText(QString::fromLatin1(versionText.data(), qsizetype(versionText.size())));
    fitLabelToText(lblVersion);
    lblDate->setText(QString::fromLatin1(dateText.data(), qsizetype(dateText.size())));
    fitLabelToText(lblDate);
}

void TfrmAbout::btnAboutOKClick() { done(QDialog::Accepted); }

void TfrmAbout::showEvent(QShowEvent* event) {
    // Whoever shows the box, it never shows the design texts.
    refreshVersionTexts();
    QDialog::showEvent(event);
}

}  // namespace vrx
