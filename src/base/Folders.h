// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checks on the folders of paths the user picks.

#include <string>

namespace vrx {

// For a path chosen in a save dialog: the message telling that its folder does not exist,
// or the empty text when the folder exists or the path itself names a folder (the dialog
// then opens that folder). The path is a local file name (UTF-8); a relative one is taken
// from the working folder. The message names the folder: The folder "/media/stick" does
// not exist.
std::string missingFolderMessage(const std::string& path);

// A save dialog's check before it accepts path: when the folder does not exist, shows that
// message with the dialog's caption and returns true (the dialog then stays open).
bool reportMissingFolder(const std::string& path, const std::string& caption);

}  // namespace vrx
