// The working folder: choosing and creating it, deleting folder trees, and the last step
// of every error path.
#include "setup_loader/loader_win.h"

#include "setup_loader/bounded_text.h"
#include "setup_loader/long_path.h"

namespace loader {

namespace {

bool DirectoryExists(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsSelfOrParent(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool FindEntryName(void*, const char* path, TextBuffer& name) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(path, &entry);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return text_append(name, entry.cFileName[0] != '\0' ? entry.cFileName : entry.cAlternateFileName);
}

// The folder under which QZ<n> is made, with one trailing backslash. Without a temporary
// folder it is the current directory, as a full path: every deletion of the working
// folder first changes the current directory to C:\.
void WorkingFolderParent(TextBuffer& parent) {
    char reported[kPathCapacity];
    DWORD n = GetTempPathA(kPathCapacity, reported);
    char prefix_storage[kPathCapacity];
    TextBuffer prefix = text_on(prefix_storage, sizeof prefix_storage);
    temp_folder_prefix(reported, n, kPathCapacity, prefix);
    if (prefix.length == 0) {
        n = GetCurrentDirectoryA(kPathCapacity, reported);
        temp_folder_prefix(reported, n, kPathCapacity, prefix);
    }
    if (!expand_long_path(prefix.data, FindEntryName, nullptr, parent)) text_append(parent, prefix.data);
}

}  // namespace

bool DeleteTree(const char* folder, bool remove_folder) {
    if (!DirectoryExists(folder)) return false;
    bool deleted = true;

    char path_storage[kPathCapacity];
    TextBuffer path = text_on(path_storage, sizeof path_storage);
    text_append(path, folder);
    const std::size_t folder_length = path.length;
    WIN32_FIND_DATAA entry;
    HANDLE search = text_append(path, "\\*.*") ? FindFirstFileA(path.data, &entry) : INVALID_HANDLE_VALUE;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (IsSelfOrParent(entry.cFileName)) continue;
            path.length = folder_length;
            if (!text_append_char(path, '\\') || !text_append(path, entry.cFileName)) {
                deleted = false;
                continue;
            }
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // A junction or link is removed itself; what it points to is not ours.
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                    deleted = RemoveDirectoryA(path.data) && deleted;
                else
                    deleted = DeleteTree(path.data, remove_folder) && deleted;
            } else {
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                    SetFileAttributesA(path.data, FILE_ATTRIBUTE_ARCHIVE);
                deleted = DeleteFileA(path.data) && deleted;
            }
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    if (remove_folder) deleted = RemoveDirectoryA(folder) != 0;
    return deleted;
}

void CreateWorkingFolder() {
    char parent_storage[kPathCapacity];
    TextBuffer parent = text_on(parent_storage, sizeof parent_storage);
    WorkingFolderParent(parent);

    char candidate_storage[kPathCapacity];
    // QZ0, QZ1, ...: an empty leftover folder is taken over, one that still holds files is
    // skipped. The counter is 16 bits wide; when every name is taken no folder is made.
    for (unsigned counter = 0; counter <= 0xFFFF; ++counter) {
        TextBuffer candidate = text_on(candidate_storage, sizeof candidate_storage);
        text_append(candidate, parent.data);
        text_append(candidate, "QZ");
        if (!text_append_decimal(candidate, counter)) return;
        while (DirectoryExists(candidate.data) && RemoveDirectoryA(candidate.data)) {
        }
        if (DirectoryExists(candidate.data)) continue;
        // Only a folder made here is ours. A name that cannot be made (someone else made it
        // since the look, or a file has it) is taken; without the parent none can be made.
        if (CreateDirectoryA(candidate.data, nullptr)) {
            TextBuffer folder = text_on(working_folder, sizeof working_folder);
            text_append(folder, candidate.data);
            return;
        }
        if (GetLastError() == ERROR_PATH_NOT_FOUND) return;
    }
}

bool WorkingPath(const char* name, char (&path)[kPathCapacity]) {
    TextBuffer text = text_on(path, kPathCapacity);
    // Without a working folder the name would point into the current drive's root.
    if (working_folder[0] == '\0') return false;
    return text_append(text, working_folder) && text_append(text, name);
}

void CloseCopyFiles() {
    if (copy_source) CloseHandle(copy_source);
    if (copy_target) CloseHandle(copy_target);
    copy_source = nullptr;
    copy_target = nullptr;
}

void CleanupAndExit() {
    CloseCopyFiles();
    SetCurrentDirectoryA("C:\\");
    // Without a working folder there is nothing to delete.
    if (working_folder[0] != '\0' && !DeleteTree(working_folder, true))
        MessageBoxA(nullptr, "Could not delete temporary installation files!", "Error", MB_OK | MB_ICONSTOP);
    // Every error after a cancel (a missing file the cancel deleted) is the cancel's doing.
    ExitProcess(cancel_requested ? kExitCancelled : kExitError);
}

void QuitQuietly() {
    CloseCopyFiles();
    SetCurrentDirectoryA("C:\\");
    DeleteTree(working_folder, true);
    ExitProcess(kExitCancelled);
}

}  // namespace loader
