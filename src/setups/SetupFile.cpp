// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "setups/SetupFile.h"

#include "base/FileSync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <string_view>
#include <utility>

namespace vrx {

const char* const setupSaveOpenErrorText = "Error opening file for save";
const char* const setupSaveWriteErrorText = "Error writing to save file";
const char* const setupSaveErrorCaption = "Save Error";
const char* const setupReadOpenErrorText = "Error opening file for read";
const char* const setupReadLineErrorText = "Error reading from file";
const char* const setupReadErrorCaption = "Read Error";

namespace {

// Plain file descriptors: every line goes to the system at once, so a full disk or a
// device error shows at the line that hit it, not at some later buffer flush.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    void reset(int fd) {
        close();
        fd_ = fd;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports whether the system accepted the close (NFS reports late
    // write errors here).
    bool close() {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Creates a new file beside `path` under a name nobody holds. Created with 0666 like any
// new file, so the umask applies as it would to the file itself.
int createTemporary(const std::string& path, std::string& tempPath) {
    std::random_device seed;
    std::mt19937 rng(seed());
    static constexpr char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 32; ++attempt) {
        std::string name = path + ".~";
        for (int i = 0; i < 6; ++i) name += digits[rng() % (sizeof digits - 1)];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            tempPath = std::move(name);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void syncFolder(const std::string& folder) {
    // Makes the rename itself durable; a failure here leaves a complete file either way.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// Where the lines go: a temporary file beside the target that replaces it on success, or
// the target itself.
struct SaveTarget {
    Fd fd;
    std::string finalPath;  // the file to replace (symbolic links resolved)
    std::string tempPath;   // empty when writing in place
};

enum class OpenOutcome { opened, refused };

OpenOutcome openForSave(const std::string& path, SaveTarget& target) {
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return OpenOutcome::refused;

    bool replace = !exists || S_ISREG(st.st_mode);
    std::string finalPath = path;
    if (replace && exists) {
        // A read-only file is refused, as opening it for writing would be.
        if (::access(path.c_str(), W_OK) != 0) return OpenOutcome::refused;
        struct stat lst {};
        if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
            char resolved[PATH_MAX];
            if (::realpath(path.c_str(), resolved) != nullptr)
                finalPath = resolved;
            else
                replace = false;
        }
    } else if (replace) {
        struct stat lst {};
        if (::lstat(path.c_str(), &lst) == 0) replace = false;  // a dangling link
    }

    if (replace) {
        std::string temp;
        const int fd = createTemporary(finalPath, temp);
        if (fd >= 0) {
            if (exists) (void)::fchmod(fd, st.st_mode & 07777);
            target.fd.reset(fd);
            target.finalPath = finalPath;
            target.tempPath = temp;
            return OpenOutcome::opened;
        }
        // No temporary file possible here (folder not writable): write in place.
    }

    // Non-blocking: a pipe nobody reads refuses the open and a full one fails the write,
    // where a blocking call would freeze the editor. Regular files are not affected.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return OpenOutcome::refused;
    target.fd.reset(fd);
    target.finalPath = path;
    return OpenOutcome::opened;
}

void discard(SaveTarget& target) {
    target.fd.close();
    if (!target.tempPath.empty()) ::unlink(target.tempPath.c_str());
}

// Bounded line reader over a file descriptor.
class LineReader {
public:
    enum class Result { line, end, tooLong, failed };

    explicit LineReader(int fd) : fd_(fd) {}

    Result next(std::string& line) {
        line.clear();
        bool any = false;
        for (;;) {
            if (pos_ == len_) {
                const Result fill = refill();
                if (fill == Result::failed) return fill;
                if (fill == Result::end) break;
            }
            const char c = buf_[pos_++];
            any = true;
            if (c == '\n') break;
            line += c;
            // One more than the limit may be a CR before the line end.
            if (line.size() > setupFileLineMaxLength + 1) return Result::tooLong;
        }
        if (!any) return Result::end;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > setupFileLineMaxLength) return Result::tooLong;
        return Result::line;
    }

private:
    Result refill() {
        for (;;) {
            const ssize_t n = ::read(fd_, buf_, sizeof buf_);
            if (n < 0) {
                if (errno == EINTR) continue;
                return Result::failed;
            }
            pos_ = 0;
            len_ = static_cast<std::size_t>(n);
            return n == 0 ? Result::end : Result::line;
        }
    }

    int fd_;
    char buf_[4096];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
};

}  // namespace

SetupSaveResult saveSetupFile(const std::string& path, const SetupLineOfRow& lineOfRow,
                              const SetupRowWritten& rowWritten, const SetupFileOpened& opened) {
    SetupSaveResult result;
    SaveTarget target;
    if (openForSave(path, target) != OpenOutcome::opened) {
        result.status = SetupSaveResult::Status::openFailed;
        return result;
    }
    if (opened) opened();
    auto fail = [&](int row) {
        discard(target);
        result.status = SetupSaveResult::Status::writeFailed;
        result.failedRow = row;
        return result;
    };

    for (int row = 0; row < setupCount; ++row) {
        std::string line = lineOfRow(row);
        line += "\r\n";
        if (!writeAll(target.fd.get(), line)) return fail(row);
        if (rowWritten) rowWritten(row);
    }

    const int lastRow = setupCount - 1;
    if (target.tempPath.empty()) {
        if (!target.fd.close()) return fail(lastRow);
        return result;
    }
    // Only a complete, synced file replaces the previous one.
    if (syncFileData(target.fd.get()) != 0 || !target.fd.close()) return fail(lastRow);
    if (::rename(target.tempPath.c_str(), target.finalPath.c_str()) != 0) return fail(lastRow);
    syncFolder(folderOf(target.finalPath));
    return result;
}

SetupSaveResult saveSetupFile(const std::string& path, const std::array<TSetupRecord, setupCount>& records,
                              const SetupRowWritten& rowWritten, const SetupFileOpened& opened) {
    return saveSetupFile(
        path, [&records](int row) { return encodeSetupLine(records[static_cast<std::size_t>(row)]); }, rowWritten,
        opened);
}

SetupReadResult readSetupFile(const std::string& path, const SetupRowRead& rowRead, const SetupFileOpened& opened) {
    SetupReadResult result;
    // Non-blocking, so that a pipe or a terminal chosen by mistake ends the read (end of file
    // or a read error) instead of waiting for a writer or a key. Regular files are not affected.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) {
        result.status = SetupReadResult::Status::openFailed;
        return result;
    }

    // Text editors may put a UTF-8 byte-order mark in front of the first line; it belongs to
    // no setup (the program never writes one).
    char mark[3];
    if (::pread(fd.get(), mark, sizeof mark, 0) == 3 && std::string_view(mark, 3) == "\xEF\xBB\xBF")
        (void)::lseek(fd.get(), 3, SEEK_SET);
    if (opened) opened();

    LineReader reader(fd.get());
    std::string line;
    for (int row = 0; row < setupCount; ++row) {
        if (reader.next(line) != LineReader::Result::line) {
            result.status = SetupReadResult::Status::lineFailed;
            result.failedRow = row;
            return result;
        }
        const SetupDecodeResult decoded = decodeSetupLine(numberedSetupLine(1, line));
        if (decoded.failed()) {
            result.status = SetupReadResult::Status::conversionError;
            result.failedRow = row;
            result.conversion = decoded.error;
            return result;
        }
        if (rowRead) {
            if (decoded.decoded())
                rowRead(row, decoded.record);
            else
                rowRead(row, std::nullopt);
        }
        ++result.rowsApplied;
    }
    return result;
}

namespace {

// Which rows a read stopped at `failedRow` (0-based) left as the file had them: the grid
// then mixes the file's setups with the ones it held, and Send would store both.
std::string setupReadStopText(int failedRow) {
    const int line = failedRow + 1;
    std::string text = ", in line " + std::to_string(line) + " of the file. Reading stopped there: ";
    auto rows = [](int first, int last) {
        return first == last ? "row " + std::to_string(first)
                             : "rows " + std::to_string(first) + " to " + std::to_string(last);
    };
    if (failedRow == 0) return text + "every row keeps what it held.";
    text += rows(1, failedRow) + (failedRow == 1 ? " now holds the file's setup, " : " now hold the file's setups, ");
    text += rows(line, setupCount) + (line == setupCount ? " keeps what it held." : " keep what they held.");
    return text;
}

}  // namespace

SetupFileMessage setupFileMessage(const SetupSaveResult& result) {
    switch (result.status) {
        case SetupSaveResult::Status::saved: return {};
        case SetupSaveResult::Status::openFailed: return {setupSaveOpenErrorText, setupSaveErrorCaption};
        case SetupSaveResult::Status::writeFailed: return {setupSaveWriteErrorText, setupSaveErrorCaption};
    }
    return {};
}

SetupFileMessage setupFileMessage(const SetupReadResult& result) {
    switch (result.status) {
        case SetupReadResult::Status::read: return {};
        case SetupReadResult::Status::openFailed: return {setupReadOpenErrorText, setupReadErrorCaption};
        case SetupReadResult::Status::lineFailed: return {setupReadLineErrorText, setupReadErrorCaption};
        case SetupReadResult::Status::conversionError:
            return {setupConversionMessage(result.conversion) + setupReadStopText(result.failedRow),
                    setupConversionCaption};
    }
    return {};
}

}  // namespace vrx
