/*
 * Implements the Wine tests' file helpers with Win32 ANSI calls and standard streams. Reads and
 * writes go through binary streams, so bytes such as "\r\n" come back exactly as written.
 * ListFolder's names drive RemoveTree, which deletes a folder's contents depth first before the
 * folder itself.
 */
#include "tests/support/files_support_win.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace test_support {

std::string WinePath(const std::string& unix_path) {
    // For example "/tmp/a/b.txt" becomes "Z:\tmp\a\b.txt".
    std::string path = "Z:" + unix_path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened gives an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::uint64_t SizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    // The size comes as two 32-bit halves; a high half of 1 and a low half of 0 give 4294967296.
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    // A missing or unreadable folder gives an empty list.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

bool RemoveTree(const std::string& path) {
    if (!Exists(path)) return true;
    if (IsFolder(path)) {
        // Children are removed first, because RemoveDirectoryA fails on a folder that is not
        // empty; their results are ignored, and the Exists check at the end reports the outcome.
        for (const std::string& name : ListFolder(path)) RemoveTree(path + "\\" + name);
        RemoveDirectoryA(path.c_str());
    } else {
        // Clearing the attributes lets DeleteFileA remove read-only files too.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
    return !Exists(path);
}

}  // namespace test_support
