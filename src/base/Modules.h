// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Parts of the window program that most runs never use (the Monitor with its chart and
// printing libraries, the network port with Qt's network library) are shared modules, loaded
// the first time they are needed: start-up then neither maps nor relocates their libraries.
// A module is looked for next to the running program (the build tree), then where the package
// installs it. As it is loaded, its own code registers what it provides with the program.

#include <string>

namespace vrx {

// Loads the module file `name` (one of ours, never a name from outside) unless it is loaded
// already. False, with `error` saying why, when it is nowhere or cannot be loaded.
bool loadModule(const std::string& name, std::string& error);

}  // namespace vrx
