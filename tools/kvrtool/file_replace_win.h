// Renaming over an existing file on Windows, where the C library's rename refuses to.
#pragma once

#include <string>

namespace kvr::tool {

// MoveFileEx with replacing; on failure false with the system's text in `reason`.
bool MoveFileOver(const std::string& from, const std::string& to, std::string& reason);

}  // namespace kvr::tool
