// Files and folders for the setup program and the uninstaller: the swap's operations on the
// real file system, folder trees, copies with progress, files in use.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "setup/file_swap.h"

namespace setup {

bool PathExists(const std::string& path);
bool IsFolder(const std::string& path);

// The swap's operations: a rename never replaces, and refuses a file that is in use.
FileOps RealFileOps();

// Removes a file, read-only or not. True when it is gone afterwards.
bool RemoveFile(const std::string& path);

// True when another program has the file open so that it cannot be replaced (a running
// program's file, for one).
bool FileInUse(const std::string& path);

// Creates `folder` and the folders above it that are missing; `created` gets each new one,
// outermost first. On failure, the system's error code (the folders already made stay in
// `created` for RemoveCreatedFolders).
DWORD CreateFolderTree(const std::string& folder, std::vector<std::string>& created);
// Removes the folders that CreateFolderTree made, innermost first, as far as they are empty.
void RemoveCreatedFolders(const std::vector<std::string>& created);

// The names in a folder ("." and ".." left out), folders included.
std::vector<std::string> ListFolder(const std::string& folder);

// Size of a file in bytes; false when it cannot be read.
bool FileSize(const std::string& path, std::uint64_t& size);

// Free bytes for the user on the drive that holds `path` (or the nearest folder above it that
// exists); false when that cannot be told.
bool FreeSpace(const std::string& path, std::uint64_t& bytes);

// Called after every block written with the bytes written so far; returns false to stop.
using CopyProgress = std::function<bool(std::uint64_t bytes)>;

// Copies `from` to a new file `to` (replacing one that is there), flushed to the disk.
// ERROR_SUCCESS, ERROR_CANCELLED when `progress` stopped it, or the system's error code; the
// new file is removed on failure.
DWORD CopyFileWithProgress(const std::string& from, const std::string& to, const CopyProgress& progress);

// Reads a whole small file into `bytes`; a file larger than `max_bytes` is refused before it
// is read (ERROR_FILE_TOO_LARGE). The system's error code. (common::read_whole_file would
// bring C++ exception handling into these programs, which are built without it.)
DWORD ReadSmallFile(const std::string& path, std::size_t max_bytes, std::string& bytes);

// Writes `bytes` to a new file `path`, flushed; the system's error code.
DWORD WriteWholeFile(const std::string& path, const std::string& bytes);

// The folder that holds this program, without a trailing backslash.
std::string ProgramFolder();
std::string ProgramPath();

// The system's text for an error code, for messages to the user.
std::string ErrorText(DWORD code);

}  // namespace setup
