// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/FileSync.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <utility>

#include <unistd.h>

namespace vrx {

namespace {

// Keeps the sync function replaceable at run time: setFileSync swaps a shared pointer under
// syncMutex, syncFileData copies that pointer, and a null one means systemFileSync.
std::mutex syncMutex;
std::shared_ptr<const FileSyncFunction> syncOverride;

}  // namespace

int syncRetryingInterrupts(int fd, int (*call)(int)) {
    while (call(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

int systemFileSync(int fd) { return syncRetryingInterrupts(fd, ::fdatasync); }

int syncFileData(int fd) {
    std::shared_ptr<const FileSyncFunction> sync;
    {
        // Only the pointer copy is locked. A slow sync so blocks neither other syncs nor
        // setFileSync, and the copy keeps a function alive that is replaced while it runs.
        std::lock_guard<std::mutex> lock(syncMutex);
        sync = syncOverride;
    }
    return sync ? (*sync)(fd) : systemFileSync(fd);
}

FileSyncFunction setFileSync(FileSyncFunction sync) {
    auto next = sync ? std::make_shared<const FileSyncFunction>(std::move(sync)) : nullptr;
    std::lock_guard<std::mutex> lock(syncMutex);
    FileSyncFunction previous = syncOverride ? *syncOverride : FileSyncFunction{};
    syncOverride = std::move(next);
    return previous;
}

}  // namespace vrx
