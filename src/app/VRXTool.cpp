// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// VRXTool: the program's entry point.
#include "app/Application.h"
#include "app/ProgramOptions.h"
#include "app/QtMessages.h"
#include "display/QtRegional.h"

int main(int argc, char** argv) {
    vrx::dropUtf8LocaleSwitchNote();
    vrx::answerInfoOptions(argc, argv);
    vrx::Application app(argc, argv);
    vrx::checkProgramOptions();
    vrx::installQtMessageSink();
    return vrx::runProgram();
}
