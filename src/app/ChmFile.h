#pragma once
// Read-only access to a compiled HTML help file (.chm) through chmlib. Plain C++: the help
// viewer uses it to fetch pages, pictures and the contents sitemap.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

struct chmFile;

namespace vrx {

class ChmFile {
public:
    // Nothing larger is read out of a help file, so a damaged or hostile file cannot make
    // the viewer allocate without bound.
    static constexpr std::size_t maxObjectSize = 16 * 1024 * 1024;

    // Opens the file (path in the file system's encoding); nullptr when it is missing, not
    // readable or not a compiled help file.
    static std::unique_ptr<ChmFile> open(const std::string& path);
    ~ChmFile();
    ChmFile(const ChmFile&) = delete;
    ChmFile& operator=(const ChmFile&) = delete;

    // The bytes of one stored file ("/setups.html"; the leading '/' may be left out, case
    // is ignored). nullopt if it is not there, cannot be read or exceeds maxObjectSize.
    std::optional<std::string> read(const std::string& path) const;
    bool contains(const std::string& path) const;

    // From the file's system record, with fallbacks for files that lack an entry: the
    // contents sitemap ("/toc.hhc"; empty if there is none), the page to open first
    // (empty if unknown) and the title (may be empty). Paths start with '/'.
    const std::string& contentsPath() const { return contents_; }
    const std::string& defaultTopic() const { return defaultTopic_; }
    const std::string& title() const { return title_; }

private:
    explicit ChmFile(::chmFile* handle);
    void readSystemRecord();
    void findContentsByName();

    ::chmFile* handle_;
    std::string contents_;
    std::string defaultTopic_;
    std::string title_;
};

// "page.html", "/page.html", "Orvelo Help.chm::/page.html" and "ms-its:x.chm::/page.html"
// all name "/page.html" inside the help file; a "#anchor" is kept.
std::string chmInternalPath(const std::string& local);

}  // namespace vrx
