// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A log file (the data log, the alarm event file, vrx-logger's files): opened for appending
// only, a header for a file that did not exist, one line per record with CR LF, each line handed to the system as soon
// as it is written so the file is complete up to the last record, and any failed write reported. Other programs may
// read the file while it is open. Unbuffered POSIX I/O: every write's result is its own report, so a full disk or a
// vanished medium shows on the record that meets it.

#include <string>
#include <string_view>

namespace vrx {

class LogFile {
public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens `path` for appending, creating it if missing. A file created here gets the header
    // line; an existing file (even an empty one) gets nothing. False when the file cannot be
    // opened or the header cannot be written (a file created here is removed again then); the
    // file is closed, and errorText() says why. Fails on a file that is already open.
    // With headerLater, a created file's header is left to writeHeader(), so that another
    // thread can write it; needsHeader() says whether it is due. `header` is the header line
    // (logHeader when empty).
    bool openLogFile(const std::string& path, bool headerLater = false, std::string_view header = {});
    bool needsHeader() const { return needsHeader_; }
    // Writes the header line (logHeader unless told otherwise) of a file that openLogFile
    // created. On failure the file is closed and removed again, so that the next attempt
    // creates it with one.
    bool writeHeader(std::string_view header = {});

    // Appends `record` and CR LF. False when any of it could not be written or synced, or
    // when the file has been removed meanwhile; the file stays open (the caller closes it).
    // A line the disk had room for only in part is cut off again, so the file ends with the
    // last complete record.
    // With sync false the line is written but not yet synced: syncRecords() puts every line
    // written since the last sync on the medium at once.
    bool writeLogRecord(std::string_view record, bool sync = true);
    bool syncRecords();

    // Closes the file if open; does nothing otherwise.
    void closeLogFile();

    bool isOpen() const { return fd_ >= 0; }

    // The system's reason for the last failure, such as "No such file or directory".
    const std::string& errorText() const { return error_; }

private:
    bool writeAll(std::string_view bytes);
    void fail(int err);

    int fd_ = -1;
    std::string path_;
    bool needsHeader_ = false;
    bool tornTail_ = false;  // a torn line could not be cut off: the file ends in it
    std::string error_;
};

}  // namespace vrx
