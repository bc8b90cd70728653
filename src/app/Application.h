// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object and the program's start-up. An exception that escapes an event
// handler is shown in the standard error box and the program goes on; one that escapes
// start-up is shown and the program ends with exit code 0.

#include <QApplication>

#include <functional>

#include "base/ErrorBox.h"

namespace vrx {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Start-up once the application object exists: the help file name is emptied, the windows
// are created (createForms unless told otherwise) and the event loop runs until the main
// window closes; then the windows are destroyed. Returns the exit code.
int runProgram(const std::function<void()>& createWindows = {});

// VRXTOOL_SCREENSHOT: the main window's picture once it shows what its user sees.
void saveMainWindowScreenshot();

}  // namespace vrx
