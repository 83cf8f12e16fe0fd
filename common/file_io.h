// Reading a whole file into memory, with a size bound checked before anything is allocated.
// Portable: used by the editor, the host tools and the tests alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace common {

// Reads the file at `path` (in the system's code page) into `out`. A file larger than
// `max_bytes` is refused before it is read. On failure `out` is left empty and `reason` names
// the file and the cause.
bool read_whole_file(const std::string& path, std::size_t max_bytes, std::vector<std::uint8_t>& out,
                     std::string& reason);

}  // namespace common
