/*
 * Moves a file onto an existing one with MoveFileEx, replacing it with write-through, and gives
 * the system's error text on failure.
 */
#include "tools/kvrtool/file_replace_win.h"

#include <windows.h>

#include "common/system_error_win.h"

namespace kvr::tool {

bool MoveFileOver(const std::string& from, const std::string& to, std::string& reason) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    reason = common::SystemErrorText(GetLastError());
    return false;
}

}  // namespace kvr::tool
