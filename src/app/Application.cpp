// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"

#include "app/Forms.h"
#include "app/Logo.h"
#include "app/Screenshot.h"
#include "app/Ui.h"
#include "app/Version.h"
#include "help/HelpViewer.h"

namespace vrx {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromLatin1(applicationTitle));
    setApplicationVersion(QString::fromLatin1(versionNumber.data(), qsizetype(versionNumber.size())));
    setWindowIcon(programIcon());
    // Desktops (Wayland in particular) match the windows with the menu entry by this name.
    setDesktopFileName(QStringLiteral("org.orvelo.vrxtool"));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
        return false;
    }
}

void saveMainWindowScreenshot() {
    saveScreenshotWhenShown(frmMain, [] { return frmMain && frmMain->panelRendered(); });
}

int runProgram(const std::function<void()>& createWindows) {
    try {
        setHelpFile(QString());
        if (createWindows)
            createWindows();
        else
            createForms();
        saveMainWindowScreenshot();
        const int code = QApplication::exec();
        destroyForms();
        return code;
    } catch (...) {
        showCurrentException();
    }
    try {
        destroyForms();
    } catch (...) {
        // Already ending: the first error has been shown.
    }
    return 0;
}

}  // namespace vrx
