// Reading a KVR_ZPL.DAT file into the object table, in one read.
#pragma once

#include <cstddef>
#include <string>

#include "editor/data/object_table.h"

namespace kvr::ui {

// A longer file is read too and its first 303,260 bytes used; one longer than this is no
// data file, and is refused before any of it is read.
inline constexpr std::size_t kMaxDataFileBytes = std::size_t{16} * 1024 * 1024;

// Reads the file and fills `table` from its first 303,260 bytes. A file that cannot be
// opened or read, is shorter than 303,260 bytes or longer than kMaxDataFileBytes leaves
// `table` untouched and returns false with a sentence for the user in `reason`.
bool read_data_file(const std::string& path, ObjectTable& table, std::string& reason);

}  // namespace kvr::ui
