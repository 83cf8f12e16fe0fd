// What kvrpack needs of the system it runs on, besides the reader's FileOps: the files below
// a folder, a file's size and date, the terminal, the peak memory. POSIX on Linux; Win32 on
// Windows, with names in the ANSI code page as packages hold them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decomp32/file_ops.h"

namespace kvrpack {

struct FolderFile {
    std::string name;  // path below the folder, '\' between folders
    std::string path;  // to open it
};

// Every file below `root` (its sub-folders too, but not through links to folders), sorted by
// name.
bool list_folder(const std::string& root, std::vector<FolderFile>& out, std::string& error);

enum class PathKind { kNone, kFile, kFolder };
PathKind path_kind(const std::string& path);
// The last part of a path.
std::string file_name_of(const std::string& path);

bool file_size_of(const std::string& path, std::uint64_t& size, std::string& error);
// The packed local date and time of the file's last change (1980-01-01 when unknown or
// earlier, the last packed second when later than 2107).
std::uint32_t file_dos_time(const std::string& path);

const decomp::FileOps& host_file_ops();
bool stderr_is_terminal();
// Peak memory of this process in KB; -1 when unknown.
long peak_memory_kb();

}  // namespace kvrpack
