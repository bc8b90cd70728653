// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Putting a file's data on its medium: the one call through which the log and the setup
// files make sure that what they wrote is on the disk, not only in the page cache. Tests
// replace it to count the syncs, to make one fail, or to make each one slow, as a USB stick
// or a network folder does.

#include <functional>

namespace vrx {

// Syncs the data of the open file `fd` (fdatasync); 0 on success, else the errno.
int syncFileData(int fd);

// Replaces what syncFileData does; an empty function puts fdatasync back. Returns the one it
// replaces. Safe while another thread is syncing: each sync uses the function in force when
// it started.
using FileSyncFunction = std::function<int(int fd)>;
FileSyncFunction setFileSync(FileSyncFunction sync);

// fdatasync itself, for a replacement that counts or slows the real thing.
int systemFileSync(int fd);

// call(fd) again for as long as a signal interrupts it (-1 with EINTR); 0 on success, else
// the errno. systemFileSync is this over fdatasync.
int syncRetryingInterrupts(int fd, int (*call)(int));

}  // namespace vrx
