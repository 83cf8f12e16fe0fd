// kvrpack's system services on Windows. Names stay in the ANSI code page from the folder
// listing to the package, as the package format has them. The functions of the portable
// interface keep its names; the Win32 helpers behind them are named as Windows' own.
#include "tools/kvrpack/host_system.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>

#include "common/system_error_win.h"
#include "decomp32/file_ops_win.h"
#include "decomp32/package_format.h"

namespace kvrpack {

namespace {

// Appends the files below `folder`; `prefix` is their name so far. Folders that are
// reparse points (links, junctions) are not entered, as the Linux tool does not enter links
// to folders.
bool ListFiles(const std::string& folder, const std::string& prefix, std::vector<FolderFile>& out,
               std::string& error) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return true;  // an empty drive root
        error = "cannot read folder " + folder + ": " + common::SystemErrorText(code);
        return false;
    }
    bool ok = true;
    do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                ok = ListFiles(path, prefix + name + "\\", out, error);
        } else {
            out.push_back({prefix + name, path});
        }
    } while (ok && FindNextFileA(search, &entry));
    FindClose(search);
    return ok;
}

std::uint32_t DosTime(const FILETIME& utc) {
    FILETIME local;
    SYSTEMTIME when;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &when)) return decomp::kFirstDosTime;
    if (when.wYear < 1980) return decomp::kFirstDosTime;
    if (when.wYear > 2107) return decomp::kLastDosTime;
    WORD date = 0, time = 0;
    if (!FileTimeToDosDateTime(&local, &date, &time)) return decomp::kFirstDosTime;
    return std::uint32_t(date) << 16 | time;
}

}  // namespace

bool list_folder(const std::string& root, std::vector<FolderFile>& out, std::string& error) {
    std::string folder = root;
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    std::vector<FolderFile> found;
    if (!ListFiles(folder, "", found, error)) return false;
    std::sort(found.begin(), found.end(), [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
    out.insert(out.end(), found.begin(), found.end());
    return true;
}

PathKind path_kind(const std::string& path) {
    const DWORD attr = GetFileAttributesA(path.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) return PathKind::kNone;
    return (attr & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kFolder : PathKind::kFile;
}

std::string file_name_of(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool file_size_of(const std::string& path, std::uint64_t& size, std::string& error) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        error = "cannot read " + path + ": " + common::SystemErrorText(GetLastError());
        return false;
    }
    size = std::uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    return true;
}

std::uint32_t file_dos_time(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    FILETIME never{};
    return DosTime(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ? data.ftLastWriteTime : never);
}

const decomp::FileOps& host_file_ops() { return decomp::Win32FileOps(); }

bool stderr_is_terminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

long peak_memory_kb() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    return long(counters.PeakWorkingSetSize / 1024);
}

}  // namespace kvrpack
