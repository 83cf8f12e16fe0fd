// Files and folders as the Wine tests handle them: paths of the build tree as Wine sees them,
// whole files read and written as bytes, folders listed and removed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// A Linux path of the build tree as Wine sees it (drive Z:, backslashes).
std::string WinePath(const std::string& unix_path);

// The whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// Writes (replaces) the file.
void WriteFileBytes(const std::string& path, const std::string& bytes);

bool Exists(const std::string& path);
bool IsFolder(const std::string& path);
// Its size in bytes; 0 when it does not exist.
std::uint64_t SizeOf(const std::string& path);
// The names in a folder, "." and ".." left out, sorted.
std::vector<std::string> ListFolder(const std::string& folder);
// Deletes a file, or a folder with everything in it, read-only files included; true when it
// is gone.
bool RemoveTree(const std::string& path);

}  // namespace test_support
