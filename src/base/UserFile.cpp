// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/UserFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrx {

namespace {

// Opens paths only when they lead to regular files, and gives back either a descriptor with its
// size or a reason text. Both public openers ask stat() first and then go through openChecked,
// which repeats the test with fstat(), so the verdict holds for what was really opened. The caller
// owns the returned descriptor and has to close it.
std::string kindReason(mode_t mode) {
    const char* kind = nullptr;
    if (S_ISREG(mode)) return {};
    if (S_ISFIFO(mode))
        kind = "a named pipe";
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        kind = "a device";
    else if (S_ISSOCK(mode))
        kind = "a socket";
    else if (S_ISDIR(mode))
        kind = "a folder";
    else
        kind = "something else";
    return std::string("it is ") + kind + ", not a regular file";
}

// Non-blocking, so that a path swapped for a pipe after the stat() still cannot hold the
// open; the descriptor is then checked and made blocking again.
UserFile openChecked(const std::string& path, int flags) {
    UserFile out;
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        // A non-blocking open of a pipe for writing fails with ENXIO while nobody reads from it,
        // so that case gets the pipe wording rather than the system's text.
        out.error = errno == ENXIO ? kindReason(S_IFIFO) : std::strerror(errno);
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        out.error = std::strerror(errno);
        ::close(fd);
        return out;
    }
    if (std::string why = kindReason(st.st_mode); !why.empty()) {
        out.error = std::move(why);
        ::close(fd);
        return out;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    out.fd = fd;
    out.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return out;
}

}  // namespace

std::string notRegularFileReason(const std::string& path, int* errnoOut) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errnoOut) *errnoOut = errno;
        return {};
    }
    if (errnoOut) *errnoOut = 0;
    return kindReason(st.st_mode);
}

UserFile openUserFileForReading(const std::string& path) {
    int err = 0;
    if (std::string why = notRegularFileReason(path, &err); !why.empty()) return {-1, 0, std::move(why)};
    // An empty reason alone does not mean a regular file: a failed stat() also gives one, and only
    // err tells them apart.
    if (err != 0) return {-1, 0, std::strerror(err)};
    return openChecked(path, O_RDONLY);
}

UserFile openUserFileForWriting(const std::string& path) {
    // The stat() error is not asked for here: a missing path is about to be created, and other
    // failures are left to open() to report.
    if (std::string why = notRegularFileReason(path); !why.empty()) return {-1, 0, std::move(why)};
    return openChecked(path, O_WRONLY | O_CREAT | O_TRUNC);
}

}  // namespace vrx
