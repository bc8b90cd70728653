// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files the user names (a log to open, a CSV to write), opened so that the window's thread
// never waits on them. A named pipe holds open() until a writer comes, a device may never
// end: only regular files are taken. The kind is found with stat() before anything is
// opened, and checked again on the descriptor in case the path changed in between.

#include <cstdint>
#include <string>

namespace vrx {

// Why what stands at `path` is no regular file ("it is a named pipe, not a regular file"),
// following links; empty for a regular file or when there is nothing there (errnoOut then
// holds the reason stat() gave, 0 for a regular file).
std::string notRegularFileReason(const std::string& path, int* errnoOut = nullptr);

struct UserFile {
    int fd = -1;             // open, close-on-exec, blocking again (reads of a regular file)
    std::uint64_t size = 0;  // the file's size when it was opened
    std::string error;       // why it was refused, when fd < 0
    bool ok() const { return fd >= 0; }
};

// A regular file for reading.
UserFile openUserFileForReading(const std::string& path);
// A file for writing, made when missing and emptied when present; an existing path that is
// no regular file is refused before it is opened.
UserFile openUserFileForWriting(const std::string& path);

}  // namespace vrx
