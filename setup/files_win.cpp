/*
 * Implements the setup's file work on the Win32 ANSI functions. RealFileOps hands PathExists,
 * RenameFile and RemoveFile to the swap; the remaining functions create and remove folder trees,
 * list folders, measure files and free space, and copy, read and write whole files. Handles opened
 * here are owned by the local Handle type, which closes them when it leaves scope, so early
 * returns need no cleanup. Functions that can fail with a system error return that DWORD code,
 * ERROR_SUCCESS on success, and ErrorText turns a code into text for the user.
 */
#include "setup/files_win.h"

#include "common/system_error_win.h"
#include "setup/destination.h"

namespace setup {

namespace {

// Copies move in blocks of 256 KiB, which is also how often the progress callback runs.
constexpr DWORD kCopyBlock = 256 * 1024;

// Owns one handle and closes it when destroyed; copying is deleted so that no handle is closed
// twice. Only INVALID_HANDLE_VALUE counts as no handle.
struct Handle {
    HANDLE h;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool ok() const { return h != INVALID_HANDLE_VALUE; }
};

bool RenameFile(const std::string& from, const std::string& to) {
    // Windows renames a running program's file without complaint; the swap must not.
    if (FileInUse(from)) return false;
    // With flags 0, MoveFileExA fails when the target already exists and does not move between
    // volumes.
    return MoveFileExA(from.c_str(), to.c_str(), 0) != 0;
}

std::string ParentOf(const std::string& path) {
    // Only backslashes count, so "C:\Apps" gives "C:", and a path with none gives an empty string,
    // which ends the climbs in CreateFolderTree and FreeSpace.
    const std::size_t cut = path.find_last_of('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

bool PathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    // GetFileAttributesA fails for a missing path, and that must be tested before the directory
    // bit is read.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

FileOps RealFileOps() { return FileOps{PathExists, RenameFile, RemoveFile}; }

bool RemoveFile(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    // A path that is already missing counts as removed.
    if (a == INVALID_FILE_ATTRIBUTES) return true;
    if (a & FILE_ATTRIBUTE_DIRECTORY) return false;
    // DeleteFileA refuses read-only files, so the attribute is cleared first; a failure to clear
    // shows up as a failed delete.
    if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
    // A failed delete still counts as success when the file is gone anyway.
    return DeleteFileA(path.c_str()) || !PathExists(path);
}

bool FileInUse(const std::string& path) {
    // Asks for read and write with share mode 0, so any other open handle to the file makes this
    // open fail.
    Handle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (file.ok()) return false;
    const DWORD error = GetLastError();
    // Other failures, such as a missing file or denied access, do not count as in use.
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

DWORD CreateFolderTree(const std::string& folder, std::vector<std::string>& created) {
    if (IsFolder(folder)) return ERROR_SUCCESS;
    // The missing folders, from the innermost out.
    std::vector<std::string> missing;
    // Climbs parents until one is a folder: for "C:\A\B" with only the drive present, missing gets
    // "C:\A\B" and then "C:\A".
    for (std::string f = folder; !IsFolder(f); f = ParentOf(f)) {
        if (PathExists(f)) return ERROR_DIRECTORY;  // a file stands where a folder should be
        // Stops at a drive such as "C:" or at a path with no parent left, so a missing root is
        // reported instead of climbed past.
        if (f.size() <= 3 || ParentOf(f).empty()) return ERROR_PATH_NOT_FOUND;  // no such drive or share
        missing.push_back(f);
    }
    // Folders are made from the outermost in, which is also the order in which they go into
    // created.
    for (auto f = missing.rbegin(); f != missing.rend(); ++f) {
        if (!CreateDirectoryA(f->c_str(), nullptr)) {
            const DWORD error = GetLastError();
            // A folder that appeared meanwhile is accepted but not recorded, so
            // RemoveCreatedFolders leaves it alone.
            if (error != ERROR_ALREADY_EXISTS || !IsFolder(*f)) return error;
        } else {
            created.push_back(*f);
        }
    }
    return ERROR_SUCCESS;
}

void RemoveCreatedFolders(const std::vector<std::string>& created) {
    // Innermost first, so each folder has already lost the folders made inside it;
    // RemoveDirectoryA fails on a folder that still holds anything, and that failure is ignored.
    for (auto f = created.rbegin(); f != created.rend(); ++f) RemoveDirectoryA(f->c_str());
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    // Searches "folder\*"; a folder that cannot be searched gives an empty list.
    HANDLE search = FindFirstFileA(path_in(folder, "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return names;
}

bool FileSize(const std::string& path, std::uint64_t& size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296.
    size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

bool FreeSpace(const std::string& path, std::uint64_t& bytes) {
    std::string f = path;
    while (!f.empty() && !IsFolder(f)) f = ParentOf(f);
    if (f.empty()) return false;
    // A bare "C:" becomes "C:\", the drive's root.
    if (f.size() == 2 && f[1] == ':') f += '\\';
    ULARGE_INTEGER available;
    // The first output is the space free to this user, which quotas can make smaller than the
    // drive's total free space.
    if (!GetDiskFreeSpaceExA(f.c_str(), &available, nullptr, nullptr)) return false;
    bytes = available.QuadPart;
    return true;
}

DWORD CopyFileWithProgress(const std::string& from, const std::string& to, const CopyProgress& progress) {
    Handle source(CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!source.ok()) return GetLastError();
    DWORD result = ERROR_SUCCESS;
    {
        // The target is opened in an inner block so that its handle is closed before a failed copy
        // is deleted below.
        Handle target(
            CreateFileA(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!target.ok()) return GetLastError();
        std::string block(kCopyBlock, '\0');
        std::uint64_t done = 0;
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(source.h, block.data(), kCopyBlock, &got, nullptr)) {
                result = GetLastError();
                break;
            }
            // A successful read of zero bytes marks the end of the file.
            if (got == 0) break;
            DWORD put = 0;
            if (!WriteFile(target.h, block.data(), got, &put, nullptr) || put != got) {
                result = GetLastError();
                // A short write that sets no error code is reported as a full disk.
                if (result == ERROR_SUCCESS) result = ERROR_DISK_FULL;
                break;
            }
            done += got;
            if (progress && !progress(done)) {
                result = ERROR_CANCELLED;
                break;
            }
        }
        // The flush comes only after a complete copy, so ERROR_SUCCESS means the data was handed
        // to the disk.
        if (result == ERROR_SUCCESS && !FlushFileBuffers(target.h)) result = GetLastError();
        // The new file gets the package's time stamp, as a plain copy would.
        FILETIME written;
        // Only the last-write time is copied, and only on success; if it cannot be set, the copy
        // is kept as it is.
        if (result == ERROR_SUCCESS && GetFileTime(source.h, nullptr, nullptr, &written))
            SetFileTime(target.h, nullptr, nullptr, &written);
    }
    if (result != ERROR_SUCCESS) DeleteFileA(to.c_str());
    return result;
}

DWORD ReadSmallFile(const std::string& path, std::size_t max_bytes, std::string& bytes) {
    bytes.clear();
    Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.ok()) return GetLastError();
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.h, &size)) return GetLastError();
    // The size is checked before anything is read, so a large file is never loaded; an empty file
    // gives empty bytes without a ReadFile call.
    if (size.QuadPart > static_cast<LONGLONG>(max_bytes)) return ERROR_FILE_TOO_LARGE;
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD got = 0;
    if (!bytes.empty() && !ReadFile(file.h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) {
        const DWORD error = GetLastError();
        bytes.clear();
        return error;
    }
    // Trimmed to what the single ReadFile call delivered.
    bytes.resize(got);
    return ERROR_SUCCESS;
}

DWORD WriteWholeFile(const std::string& path, const std::string& bytes) {
    DWORD result = ERROR_SUCCESS;
    {
        Handle file(
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.ok()) return GetLastError();
        DWORD put = 0;
        // As in the copy, a short write without an error code is reported as a full disk.
        if (!WriteFile(file.h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) || put != bytes.size())
            result = GetLastError() ? GetLastError() : ERROR_DISK_FULL;
        else if (!FlushFileBuffers(file.h))
            result = GetLastError();
    }
    // The delete runs after the inner block has closed the handle, so no partial file stays
    // behind.
    if (result != ERROR_SUCCESS) DeleteFileA(path.c_str());
    return result;
}

std::string ProgramPath() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // An n equal to MAX_PATH means the name was cut short; then the result is empty, as it is when
    // the call fails.
    return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
}

// An empty ProgramPath gives an empty folder.
std::string ProgramFolder() { return ParentOf(ProgramPath()); }

std::string ErrorText(DWORD code) { return common::SystemErrorText(code); }

}  // namespace setup
