// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Setup files: plain text, one setup line per setup, 20 lines, each ending with CR LF.
// No header, nothing else in the file. Bytes are 8-bit and pass unchanged.
//
// The paths are local 8-bit file names as the operating system takes them (on the Qt side:
// QFile::encodeName(fileName).toStdString()).

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "setups/SetupLine.h"
#include "setups/SetupRecord.h"

namespace vrx {

// At most this many characters of a file line are taken; a longer line is a read error.
// (Put behind "1," a line of exactly this length exceeds setupLineMaxLength and is ignored.)
constexpr std::size_t setupFileLineMaxLength = 254;

// User-facing texts of the failures (UTF-8), exactly as the editor shows them.
extern const char* const setupSaveOpenErrorText;   // "Error opening file for save"
extern const char* const setupSaveWriteErrorText;  // "Error writing to save file"
extern const char* const setupSaveErrorCaption;    // "Save Error"
extern const char* const setupReadOpenErrorText;   // "Error opening file for read"
extern const char* const setupReadLineErrorText;   // "Error reading from file"
extern const char* const setupReadErrorCaption;    // "Read Error"

// ---- Saving -------------------------------------------------------------------------

struct SetupSaveResult {
    enum class Status {
        saved,        // all 20 lines written and the file closed
        openFailed,   // the file could not be opened or created: nothing written
        writeFailed,  // failedRow's line could not be written
    };
    Status status = Status::saved;
    int failedRow = -1;  // 0..19 when writeFailed, otherwise -1

    bool ok() const { return status == Status::saved; }
};

// The line of row 0..19 (normally the editor's buildSetupLine(row)).
using SetupLineOfRow = std::function<std::string(int row)>;
// Called after row's line has been written and flushed (drives the progress bar).
using SetupRowWritten = std::function<void(int row)>;
// Called once the file is open, before the first line: the progress bar starts there, so a
// file that cannot be opened leaves it as it stood.
using SetupFileOpened = std::function<void()>;

// Writes the 20 lines, each followed by CR LF, in row order, asking lineOfRow for each
// just before writing it; a line is handed to the system at once (no buffering), so a
// write error is seen at the line that caused it and the loop stops there.
//
// Never loses the previous file: when path is an existing regular file (or does not
// exist), the lines go to a new temporary file in the same folder, which is synced and
// renamed over path only once all 20 lines are written. On any failure the temporary file
// is removed and path keeps its previous content. The new file takes the previous file's
// permission bits (a new one the usual 0666 less umask). A symbolic link is followed: the file
// it points to is replaced and the link stays. A read-only file or a folder is refused
// (openFailed), as opening it for writing would be. When the complete temporary file
// cannot be synced or renamed, the result is writeFailed at row 19.
// When a temporary file cannot be made there (folder not writable) or path is not a
// regular file (a device, a pipe), the lines are written into path directly: it is
// emptied first and the lines written before a failure stay in it.
SetupSaveResult saveSetupFile(const std::string& path, const SetupLineOfRow& lineOfRow,
                              const SetupRowWritten& rowWritten = {}, const SetupFileOpened& opened = {});

// The same for 20 records, each written through encodeSetupLine.
SetupSaveResult saveSetupFile(const std::string& path, const std::array<TSetupRecord, setupCount>& records,
                              const SetupRowWritten& rowWritten = {}, const SetupFileOpened& opened = {});

// ---- Reading ------------------------------------------------------------------------

struct SetupReadResult {
    enum class Status {
        read,             // 20 lines read (decoded or ignored); later lines are not read
        openFailed,       // the file could not be opened (or is a folder): no row touched
        lineFailed,       // row failedRow had no line: end of file came first, the line was
                          // longer than setupFileLineMaxLength, or the system reported a
                          // read error
        conversionError,  // row failedRow's line holds a non-number; see conversion
    };
    Status status = Status::read;
    int failedRow = -1;               // 0..19 unless read or openFailed
    SetupConversionError conversion;  // when conversionError
    int rowsApplied = 0;              // rows handed to rowRead before the end

    bool ok() const { return status == Status::read; }
};

// Called for each row whose line was read, in row order, before the next line is read:
// record holds the decoded setup to show in the row, or is empty when the line was ignored
// (a line of setupFileLineMaxLength characters: the row keeps what it shows). Either way
// the progress bar advances one step. Not called for the row that fails.
using SetupRowRead = std::function<void(int row, const std::optional<TSetupRecord>& record)>;

// Reads up to 20 lines. A line runs up to the next LF (consumed); a CR just before that LF
// is dropped, as is a CR that ends the file; LF-only files read the same as CR LF ones and
// a last line without a line end is read normally. A UTF-8 byte-order mark at the start of
// the file is skipped. Each line is decoded as the numbered
// line "1," + line (the number is a placeholder the decoder skips). Reading stops at the
// first failure; rows before it have been handed to rowRead, the others are untouched.
// Memory stays bounded whatever the file holds.
SetupReadResult readSetupFile(const std::string& path, const SetupRowRead& rowRead, const SetupFileOpened& opened = {});

// The text and caption to show for a failed save or read (empty text for success).
// For a conversion error this is setupConversionMessage / setupConversionCaption.
struct SetupFileMessage {
    std::string text;
    std::string caption;
};
SetupFileMessage setupFileMessage(const SetupSaveResult& result);
SetupFileMessage setupFileMessage(const SetupReadResult& result);

}  // namespace vrx
