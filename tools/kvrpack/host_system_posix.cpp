/*
 * Provides kvrpack's host services on POSIX through std::filesystem, stat, isatty and /proc. The
 * folder listing hands back names below the root with '\' between folders, as packages hold them,
 * together with a path to open each file. The std::filesystem queries take a std::error_code, so
 * failures come back as return values rather than exceptions.
 */
#include "tools/kvrpack/host_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "decomp32/file_ops_posix.h"

namespace kvrpack {

namespace fs = std::filesystem;

bool list_folder(const std::string& root, std::vector<FolderFile>& out, std::string& error) {
    std::vector<FolderFile> found;
    std::error_code ec;
    // The iterator does not descend through symbolic links to folders by default; an error from
    // opening, stepping, the file test or fs::relative sets ec and ends the loop.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        // Name relative to the root with '/' turned into '\', e.g. root/a/b.txt becomes a\b.txt.
        std::string name = fs::relative(it->path(), root, ec).generic_string();
        std::replace(name.begin(), name.end(), '/', '\\');
        found.push_back({name, it->path().string()});
    }
    if (ec) {
        error = "cannot read folder " + root + ": " + ec.message();
        return false;
    }
    // Sorted by byte order of the names, so upper case comes before lower case; `out` is only
    // appended to after a complete listing.
    std::sort(found.begin(), found.end(), [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
    out.insert(out.end(), found.begin(), found.end());
    return true;
}

PathKind path_kind(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return PathKind::kFolder;
    if (fs::is_regular_file(path, ec)) return PathKind::kFile;
    return PathKind::kNone;
}

std::string file_name_of(const std::string& path) { return fs::path(path).filename().string(); }

bool file_size_of(const std::string& path, std::uint64_t& size, std::string& error) {
    std::error_code ec;
    size = fs::file_size(path, ec);
    if (ec) error = "cannot read " + path + ": " + ec.message();
    return !ec;
}

std::uint32_t file_dos_time(const std::string& path) {
    struct stat st;
    // An unreadable file gets Unix time 0, which the conversion turns into the earliest packed
    // date.
    if (stat(path.c_str(), &st) != 0) return decomp::unix_to_dos_time(0);
    return decomp::unix_to_dos_time(st.st_mtime);
}

const decomp::FileOps& host_file_ops() { return decomp::posix_file_ops(); }

bool stderr_is_terminal() { return isatty(2) != 0; }

long peak_memory_kb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
    return kb;
}

}  // namespace kvrpack
