// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Read-only access to a compiled HTML help file (.chm) through chmlib. Plain C++: the help
// viewer uses it to fetch pages, pictures and the contents sitemap.
//
// chmlib trusts the structures inside the file and can crash or spin on a damaged one, so it
// never runs in the program's own process: open() reads every stored file in a short-lived
// child process and takes the contents over a pipe. A help file is small; the limits below
// bound what a damaged one can make us hold.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vrx {

class ChmFile {
public:
    static constexpr std::size_t maxObjectSize = 16 * 1024 * 1024;  // larger ones are skipped
    static constexpr std::size_t maxTotalSize = 64 * 1024 * 1024;   // more refuses the file
    static constexpr unsigned readTimeoutSeconds = 10;              // then the reader is killed

    // Opens the file (path in the file system's encoding); nullptr when it is missing, not
    // readable, not a compiled help file, or damaged so that chmlib cannot read it through.
    static std::unique_ptr<ChmFile> open(const std::string& path);

    // The bytes of one stored file ("/setups.html"; the leading '/' may be left out, case
    // is ignored, as in the help format). nullopt if it is not there.
    std::optional<std::string> read(const std::string& path) const;
    bool contains(const std::string& path) const;

    // From the file's system record, with fallbacks for files that lack an entry: the
    // contents sitemap ("/toc.hhc"; empty if there is none), the page to open first
    // (empty if unknown) and the title (may be empty). Paths start with '/'.
    const std::string& contentsPath() const { return contents_; }
    const std::string& defaultTopic() const { return defaultTopic_; }
    const std::string& title() const { return title_; }

private:
    ChmFile() = default;
    void readSystemRecord();
    void findContentsByName();

    std::map<std::string, std::string> objects_;  // lower-cased path -> bytes
    std::string contents_;
    std::string defaultTopic_;
    std::string title_;
};

// "page.html", "/page.html", "Orvelo Help.chm::/page.html" and "ms-its:x.chm::/page.html"
// all name "/page.html" inside the help file; a "#anchor" is kept.
std::string chmInternalPath(const std::string& local);

}  // namespace vrx
