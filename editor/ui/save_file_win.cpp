/*
 * Checks the target's attributes, gets a unique temporary name in the target's folder, writes the
 * image there block by block, flushes it and renames it over the target with write-through. Every
 * failure path ends in Fail or FailWithLastError, which leave one sentence in `reason` and return
 * false. Each path that runs after the temporary name exists deletes that file before returning.
 */
#include "editor/ui/save_file_win.h"

#include <windows.h>

#include "common/system_error_win.h"
#include "editor/data/kvr_file.h"

namespace kvr::ui {

namespace {

// Gives the folder for the temporary file, so the final rename stays within one folder.
// "C:\KVR_ZPL.DAT" gives "C:\", since a root keeps its backslash; "maps\KVR_ZPL.DAT" gives "maps";
// a bare name gives ".".
std::string FolderOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return ".";
    if (cut == 0 || (cut == 2 && path[1] == ':')) return path.substr(0, cut + 1);  // a root
    return path.substr(0, cut);
}

bool Fail(std::string& reason, const std::string& text) {
    reason = text;
    return false;
}

// The system's text as a sentence, as the program's own reasons are written.
std::string ErrorSentence(DWORD code) { return common::SystemErrorText(code) + "."; }

bool FailWithLastError(std::string& reason) { return Fail(reason, ErrorSentence(GetLastError())); }

}  // namespace

bool WriteDataFileSafely(const std::string& target, const std::uint8_t* image, std::string& reason) {
    // A missing target is not an error here. Only an existing folder or a read-only file is
    // refused, and that happens before anything is written.
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Fail(reason, "It is a folder.");
        if (attributes & FILE_ATTRIBUTE_READONLY) return Fail(reason, "The file is read-only.");
    }

    char temporary[MAX_PATH] = {};
    // With a unique number of 0 the system creates the empty file itself; CREATE_ALWAYS below
    // opens it again and truncates it.
    if (!GetTempFileNameA(FolderOf(target).c_str(), "kvr", 0, temporary)) return FailWithLastError(reason);

    HANDLE file = CreateFileA(temporary, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        FailWithLastError(reason);
        DeleteFileA(temporary);
        return false;
    }
    // Ten writes, one per write block; the flush only after a successful last write.
    bool all_written = true;
    DWORD write_error = 0;
    BOOL last_ok = FALSE;
    for (int block = 0; block < kWriteBlockCount; ++block) {
        const auto size = static_cast<DWORD>(write_block_size(block));
        DWORD written = 0;
        last_ok = WriteFile(file, image + write_block_offset(block), size, &written, nullptr);
        if (!last_ok || written != size) {
            // Only the first failure's code is kept. A short write that reports no error counts as
            // a full disk.
            if (all_written) write_error = last_ok ? ERROR_HANDLE_DISK_FULL : GetLastError();
            all_written = false;
        }
    }
    bool flushed = false;
    DWORD flush_error = 0;
    // When the last block failed there is nothing worth flushing, and flushed stays false.
    if (last_ok) {
        flushed = FlushFileBuffers(file) != 0;
        if (!flushed) flush_error = GetLastError();
    }
    // The handle is closed before the delete or the rename, because neither works on a file still
    // open without delete sharing.
    CloseHandle(file);

    if (!all_written || !flushed) {
        DeleteFileA(temporary);
        return Fail(reason, ErrorSentence(!all_written ? write_error : flush_error));
    }
    if (!MoveFileExA(temporary, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        FailWithLastError(reason);
        DeleteFileA(temporary);
        return false;
    }
    return true;
}

}  // namespace kvr::ui
