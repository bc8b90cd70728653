/*
 * Wraps a chmlib handle so that stored files can be fetched by path, with each failure reported as
 * an empty result. Opening checks the path, takes the handle, then parses the system record
 * through the same read call that callers use. A scan by file extension follows only when that
 * record gave no contents path. Lookups bring names to a form with a leading slash first.
 */
#include "app/ChmFile.h"

#include <chm_lib.h>

#include <cstdint>
#include <cstring>
#include <sys/stat.h>

namespace vrx {

namespace {

std::string withLeadingSlash(std::string path) {
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    return path;
}

// The suffix must be given in lower case: only the characters of s are folded, and only A to Z.
bool endsWithNoCase(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = s[s.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace

// The first "::" decides: in "x.chm::/page.html" it is at 5, so 7 characters go and "/page.html"
// stays.
std::string chmInternalPath(const std::string& local) {
    std::string path = local;
    if (const std::size_t sep = path.find("::"); sep != std::string::npos) path.erase(0, sep + 2);
    return withLeadingSlash(std::move(path));
}

std::unique_ptr<ChmFile> ChmFile::open(const std::string& path) {
    // chmlib opens anything it can read; a directory or device is no help file.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    ::chmFile* handle = chm_open(path.c_str());
    if (!handle) return nullptr;
    // From here the object owns the handle, and its destructor closes it.
    std::unique_ptr<ChmFile> file(new ChmFile(handle));
    file->readSystemRecord();
    if (file->contents_.empty()) file->findContentsByName();
    return file;
}

ChmFile::ChmFile(::chmFile* handle) : handle_(handle) {}

ChmFile::~ChmFile() { chm_close(handle_); }

std::optional<std::string> ChmFile::read(const std::string& path) const {
    chmUnitInfo info{};
    const std::string full = withLeadingSlash(path);
    if (full.size() > CHM_MAX_PATHLEN) return std::nullopt;
    if (chm_resolve_object(handle_, full.c_str(), &info) != CHM_RESOLVE_SUCCESS) return std::nullopt;
    // Checked before the buffer is made, as the length comes from the file itself.
    if (info.length > maxObjectSize) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(info.length), '\0');
    // A stored file of zero length is a success with an empty string, not nullopt.
    if (bytes.empty()) return bytes;
    const LONGINT64 got =
        chm_retrieve_object(handle_, &info, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                            static_cast<LONGINT64>(info.length));
    if (got != static_cast<LONGINT64>(info.length)) return std::nullopt;
    return bytes;
}

bool ChmFile::contains(const std::string& path) const {
    chmUnitInfo info{};
    const std::string full = withLeadingSlash(path);
    return full.size() <= CHM_MAX_PATHLEN &&
           chm_resolve_object(handle_, full.c_str(), &info) == CHM_RESOLVE_SUCCESS;
}

// #SYSTEM: a 4-byte version, then records of a 16-bit code, a 16-bit length and the data
// (little-endian). Code 0 names the contents file, 2 the default topic, 3 the title.
void ChmFile::readSystemRecord() {
    const std::optional<std::string> sys = read("/#SYSTEM");
    if (!sys) return;
    // Going through unsigned char keeps bytes above 0x7F from being sign-extended; 0x34 0x12 gives
    // 0x1234. The caller ensures that at + 1 is in range.
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>((*sys)[at]) |
                                          (static_cast<unsigned char>((*sys)[at + 1]) << 8));
    };
    std::size_t pos = 4;
    while (pos + 4 <= sys->size()) {
        const std::uint16_t code = u16(pos);
        const std::size_t len = u16(pos + 2);
        pos += 4;
        // pos is at most the size here, so the subtraction cannot wrap. A record running past the
        // end stops the parse, and the values found so far stay.
        if (len > sys->size() - pos) break;
        std::string data = sys->substr(pos, len);
        pos += len;
        if (const std::size_t nul = data.find('\0'); nul != std::string::npos) data.resize(nul);
        // An empty entry sets nothing, so an empty contents name still leads to the search by
        // extension.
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
    chm_enumerate(
        handle_, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES,
        [](::chmFile*, chmUnitInfo* info, void* context) -> int {
            auto* self = static_cast<ChmFile*>(context);
            if (endsWithNoCase(info->path, ".hhc")) {
                self->contents_ = info->path;
                // Ends the enumeration, so the first match wins.
                return CHM_ENUMERATOR_SUCCESS;
            }
            return CHM_ENUMERATOR_CONTINUE;
        },
        this);
}

}  // namespace vrx
