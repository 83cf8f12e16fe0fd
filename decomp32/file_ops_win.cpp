/*
 * Implements FileOps with Win32 handles and ANSI paths. A reader is the raw HANDLE itself. A
 * writer is a WriteHandle taken from the process heap, whose 64 KB buffer gathers small writes
 * until it fills or CloseWrite runs. CloseWrite flushes the buffer, sets the file's times, closes
 * the handle and frees the WriteHandle. The kWin32Ops table is constant-initialized, so nothing
 * has to run before it is used.
 */
#include "decomp32/file_ops_win.h"

#include <windows.h>

#include <cstring>

namespace decomp {
namespace {

constexpr DWORD kWriteBufferSize = 64 * 1024;

struct WriteHandle {
    HANDLE h;
    bool failed;
    DWORD used;
    BYTE buf[kWriteBufferSize];
};

void* OpenRead(void*, const char* path, bool* missing) {
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    const DWORD err = GetLastError();
    // An empty drive counts as a missing disk: that is when the user is asked for it.
    *missing = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_NOT_READY;
    return nullptr;
}

bool FileSize(void* file, std::uint64_t* size) {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(static_cast<HANDLE>(file), &li)) return false;
    *size = std::uint64_t(li.QuadPart);
    return true;
}

bool Seek(void* file, std::uint64_t offset) {
    LARGE_INTEGER li;
    li.QuadPart = LONGLONG(offset);
    return SetFilePointerEx(static_cast<HANDLE>(file), li, nullptr, FILE_BEGIN) != 0;
}

std::size_t Read(void* file, std::uint8_t* buf, std::size_t n) {
    DWORD got = 0;
    // ReadFile takes a 32-bit count; asking for at most 1 GiB keeps the cast exact and only
    // returns fewer bytes than asked. A successful read of 0 is the end of the file.
    if (n > 0x40000000u) n = 0x40000000u;
    if (!ReadFile(static_cast<HANDLE>(file), buf, DWORD(n), &got, nullptr)) return kReadError;
    return got;
}

void CloseRead(void* file) { CloseHandle(static_cast<HANDLE>(file)); }

void* Create(void*, const char* path) {
    // An existing file is replaced by a new one, not overwritten: a link at `path` (symbolic
    // or hard) goes, and what it led to is left alone. (Wine shows a symbolic link to a file
    // as a plain file and would write through it.)
    if (!DeleteFileA(path) && GetLastError() != ERROR_FILE_NOT_FOUND) return nullptr;
    // CREATE_NEW fails if anything was put at the path after the delete.
    // FILE_FLAG_OPEN_REPARSE_POINT opens a reparse point itself rather than its target, and share
    // mode 0 keeps others out while the file is written.
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    auto* w = static_cast<WriteHandle*>(HeapAlloc(GetProcessHeap(), 0, sizeof(WriteHandle)));
    if (!w) {
        CloseHandle(h);
        return nullptr;
    }
    w->h = h;
    w->failed = false;
    w->used = 0;
    return w;
}

bool WriteAll(HANDLE h, const BYTE* data, std::size_t n) {
    while (n) {
        const DWORD chunk = n > 0x40000000u ? 0x40000000u : DWORD(n);
        DWORD put = 0;
        // A write that puts zero bytes counts as failure, so the loop cannot spin.
        if (!WriteFile(h, data, chunk, &put, nullptr) || put == 0) return false;
        data += put;
        n -= put;
    }
    return true;
}

bool Flush(WriteHandle& w) {
    // After one failure the buffer is dropped rather than written, and every later call returns
    // false.
    if (w.used && !w.failed) w.failed = !WriteAll(w.h, w.buf, w.used);
    w.used = 0;
    return !w.failed;
}

bool Write(void* file, const std::uint8_t* data, std::size_t n) {
    WriteHandle& w = *static_cast<WriteHandle*>(file);
    if (w.failed) return false;
    if (w.used + n > kWriteBufferSize) {
        if (!Flush(w)) return false;
        // With 60000 bytes held, a piece of 10000 forces a flush and is then buffered. A piece of
        // 65536 or more is written directly after the flush.
        if (n >= kWriteBufferSize) {
            w.failed = !WriteAll(w.h, data, n);
            return !w.failed;
        }
    }
    std::memcpy(w.buf + w.used, data, n);
    w.used += DWORD(n);
    return true;
}

bool CloseWrite(void* file, std::uint32_t dos_time) {
    WriteHandle& w = *static_cast<WriteHandle*>(file);
    bool ok = Flush(w);
    if (ok && dos_time != kKeepTime) {
        // The packed form is local time, as the file system shows it.
        FILETIME local, utc;
        // The high word is the date and the low word the time. The value is converted from local
        // time to UTC and set as the creation, access and write time.
        ok = DosDateTimeToFileTime(WORD(dos_time >> 16), WORD(dos_time), &local) &&
             LocalFileTimeToFileTime(&local, &utc) && SetFileTime(w.h, &utc, &utc, &utc);
    }
    if (!CloseHandle(w.h)) ok = false;
    HeapFree(GetProcessHeap(), 0, &w);
    return ok;
}

bool Remove(void*, const char* path) { return DeleteFileA(path) != 0; }
// Without the replace flag, MoveFileA fails when `to` exists, as the interface asks.
bool Rename(void*, const char* from, const char* to) { return MoveFileA(from, to) != 0; }

MadeDir MakeDir(void*, const char* path) {
    if (CreateDirectoryA(path, nullptr)) return MadeDir::kMade;
    const DWORD attr = GetFileAttributesA(path);
    // A junction or a linked folder is a reparse point and gives kFailed.
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) && !(attr & FILE_ATTRIBUTE_REPARSE_POINT))
        return MadeDir::kExisted;
    return MadeDir::kFailed;
}

bool RemoveDir(void*, const char* path) { return RemoveDirectoryA(path) != 0; }

// Symbolic links, junctions and mount points are all reparse points.
bool IsLink(void*, const char* path) {
    const DWORD attr = GetFileAttributesA(path);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT);
}

constexpr FileOps kWin32Ops{
    .ctx = nullptr,
    .separator = '\\',
    .open_read = OpenRead,
    .file_size = FileSize,
    .seek = Seek,
    .read = Read,
    .close_read = CloseRead,
    .create = Create,
    .write = Write,
    .close_write = CloseWrite,
    .remove = Remove,
    .rename = Rename,
    .make_dir = MakeDir,
    .remove_dir = RemoveDir,
    .is_link = IsLink,
};

}  // namespace

const FileOps& Win32FileOps() { return kWin32Ops; }

}  // namespace decomp
