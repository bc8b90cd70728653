// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// VRXTool's command line: --help and --version, as QCommandLineParser gives them, beside
// Qt's own options (-platform, -style and the like), which the application object takes.

namespace vrx {

// Before the application object: with --help or --version, prints the usage or the version
// and ends the program (exit code 0). This needs no display, and Qt's options may stand beside
// them; anything else is left for checkProgramOptions.
void answerInfoOptions(int argc, char** argv);

// Once the application object has taken Qt's options: an option that is neither Qt's nor
// VRXTool's ends the program with the reason (exit code 1).
void checkProgramOptions();

}  // namespace vrx
