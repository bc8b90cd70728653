// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/ChmFile.h"

#include <chm_lib.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vrx {

namespace {

std::string withLeadingSlash(std::string path) {
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    return path;
}

std::string lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool endsWith(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// --- The reader child: chmlib in, records out ---------------------------------------------
// Each record on the pipe: 32-bit path length, the path, 64-bit data length, the data
// (host byte order: both ends are this program).

bool writeAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

struct ChildContext {
    int fd;
    std::vector<unsigned char> buffer;
    bool failed = false;
};

int sendObject(chmFile* h, chmUnitInfo* info, void* context) {
    auto* ctx = static_cast<ChildContext*>(context);
    const std::string path = info->path;
    if (path.empty() || path.back() == '/') return CHM_ENUMERATOR_CONTINUE;  // a folder
    if (info->length > ChmFile::maxObjectSize) return CHM_ENUMERATOR_CONTINUE;
    ctx->buffer.resize(std::size_t(info->length));
    if (info->length > 0) {
        const LONGINT64 got = chm_retrieve_object(h, info, ctx->buffer.data(), 0, static_cast<LONGINT64>(info->length));
        if (got != static_cast<LONGINT64>(info->length)) return CHM_ENUMERATOR_CONTINUE;
    }
    const std::uint32_t pathLength = std::uint32_t(path.size());
    const std::uint64_t dataLength = info->length;
    if (!writeAll(ctx->fd, &pathLength, sizeof pathLength) || !writeAll(ctx->fd, path.data(), path.size()) ||
        !writeAll(ctx->fd, &dataLength, sizeof dataLength) ||
        !writeAll(ctx->fd, ctx->buffer.data(), ctx->buffer.size())) {
        ctx->failed = true;
        return CHM_ENUMERATOR_FAILURE;
    }
    return CHM_ENUMERATOR_CONTINUE;
}

[[noreturn]] void runReader(const std::string& path, int fd) {
    // A damaged file may make chmlib loop: the alarm ends the child, the parent sees EOF
    // without the end mark.
    ::alarm(ChmFile::readTimeoutSeconds);
    // What the C library says about a heap that chmlib damaged is no message for the user.
    if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) ::dup2(null, STDERR_FILENO);
    chmFile* h = chm_open(path.c_str());
    if (!h) ::_exit(1);
    ChildContext ctx{fd, {}};
    chm_enumerate(h, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_SPECIAL | CHM_ENUMERATE_FILES, sendObject, &ctx);
    chm_close(h);
    // The end mark: a zero-length path. Without it the parent refuses the file.
    const std::uint32_t end = 0;
    if (ctx.failed || !writeAll(fd, &end, sizeof end)) ::_exit(1);
    ::_exit(0);
}

// --- The parent: records in, bounded --------------------------------------------------------

bool readAll(int fd, std::string& out) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        // Records carry a few bytes of framing beyond the data limit.
        if (out.size() + std::size_t(n) > ChmFile::maxTotalSize + 1024 * 1024) return false;
        out.append(chunk, std::size_t(n));
    }
}

bool parseRecords(const std::string& stream, std::map<std::string, std::string>& objects) {
    std::size_t pos = 0;
    std::size_t total = 0;
    for (;;) {
        std::uint32_t pathLength = 0;
        if (stream.size() - pos < sizeof pathLength) return false;
        std::memcpy(&pathLength, stream.data() + pos, sizeof pathLength);
        pos += sizeof pathLength;
        if (pathLength == 0) return pos == stream.size();
        std::uint64_t dataLength = 0;
        if (pathLength > CHM_MAX_PATHLEN || stream.size() - pos < pathLength + sizeof dataLength) return false;
        std::string path = stream.substr(pos, pathLength);
        pos += pathLength;
        std::memcpy(&dataLength, stream.data() + pos, sizeof dataLength);
        pos += sizeof dataLength;
        if (dataLength > ChmFile::maxObjectSize || stream.size() - pos < dataLength) return false;
        total += std::size_t(dataLength);
        if (total > ChmFile::maxTotalSize) return false;
        objects.emplace(lowered(std::move(path)), stream.substr(pos, std::size_t(dataLength)));
        pos += std::size_t(dataLength);
    }
}

}  // namespace

std::string chmInternalPath(const std::string& local) {
    std::string path = local;
    if (const std::size_t sep = path.find("::"); sep != std::string::npos) path.erase(0, sep + 2);
    return withLeadingSlash(std::move(path));
}

std::unique_ptr<ChmFile> ChmFile::open(const std::string& path) {
    // chmlib opens anything it can read; a directory or device is no help file.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    if (::access(path.c_str(), R_OK) != 0) return nullptr;

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return nullptr;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return nullptr;
    }
    if (child == 0) {
        ::close(fds[0]);
        runReader(path, fds[1]);
    }
    ::close(fds[1]);
    std::string stream;
    const bool complete = readAll(fds[0], stream);
    ::close(fds[0]);
    if (!complete) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return nullptr;

    std::unique_ptr<ChmFile> file(new ChmFile);
    if (!parseRecords(stream, file->objects_)) return nullptr;
    file->readSystemRecord();
    if (file->contents_.empty()) file->findContentsByName();
    return file;
}

std::optional<std::string> ChmFile::read(const std::string& path) const {
    const auto it = objects_.find(lowered(withLeadingSlash(path)));
    if (it == objects_.end()) return std::nullopt;
    return it->second;
}

bool ChmFile::contains(const std::string& path) const { return objects_.count(lowered(withLeadingSlash(path))) != 0; }

// #SYSTEM: a 4-byte version, then records of a 16-bit code, a 16-bit length and the data
// (little-endian). Code 0 names the contents file, 2 the default topic, 3 the title.
void ChmFile::readSystemRecord() {
    const std::optional<std::string> sys = read("/#SYSTEM");
    if (!sys) return;
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>((*sys)[at]) |
                                          (static_cast<unsigned char>((*sys)[at + 1]) << 8));
    };
    std::size_t pos = 4;
    while (pos + 4 <= sys->size()) {
        const std::uint16_t code = u16(pos);
        const std::size_t len = u16(pos + 2);
        pos += 4;
        if (len > sys->size() - pos) break;
        std::string data = sys->substr(pos, len);
        pos += len;
        if (const std::size_t nul = data.find('\0'); nul != std::string::npos) data.resize(nul);
        if (data.empty()) continue;
        switch (code) {
            case 0: contents_ = withLeadingSlash(data); break;
            case 2: defaultTopic_ = chmInternalPath(data); break;
            case 3: title_ = data; break;
            default: break;
        }
    }
}

void ChmFile::findContentsByName() {
    for (const auto& [path, bytes] : objects_) {
        if (endsWith(path, ".hhc")) {
            contents_ = path;
            return;
        }
    }
}

}  // namespace vrx
