// Output files that appear whole or not at all: written under a temporary name beside the
// target, then renamed over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvr::tool {

// Writes `size` bytes to `path`. On failure returns false with a reason that names the
// file; the target is then as it was before (absent, or the old file) and no temporary
// file is left behind.
bool write_file_replacing(const std::string& path, const std::uint8_t* data, std::size_t size, std::string& reason);

}  // namespace kvr::tool
