/*
 * Writes the bytes to a temporary file beside the target, then renames that file over the target,
 * so the target is either left as it was or replaced whole. The rename differs by platform and
 * sits in rename_over. Every failure after the temporary file is opened removes it, and every
 * reason starts with the target path.
 */
#include "tools/kvrtool/file_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include "tools/kvrtool/file_replace_win.h"
#endif

namespace kvr::tool {

namespace {

bool rename_over(const std::string& from, const std::string& to, std::string& reason) {
#if defined(_WIN32)
    return MoveFileOver(from, to, reason);
#else
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    reason = std::strerror(errno);
    return false;
#endif
}

}  // namespace

bool write_file_replacing(const std::string& path, const std::uint8_t* data, std::size_t size, std::string& reason) {
    const std::string temporary = path + ".kvrtool-partial";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) {
        reason = path + ": cannot be written (" + std::strerror(errno) + ")";
        return false;
    }
    // errno is cleared first so that an fwrite failure that sets no error code is reported as
    // "write failed" and not with a stale code.
    errno = 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    const int write_error = errno;
    // Flush and close are checked too, because buffered data may fail to reach the file only at
    // these steps.
    const bool flushed = std::fflush(f) == 0;
    const bool closed = std::fclose(f) == 0;
    if (!written || !flushed || !closed) {
        const int error = !written ? write_error : errno;
        reason = path + ": cannot be written (" + (error != 0 ? std::strerror(error) : "write failed") + ")";
        std::remove(temporary.c_str());
        return false;
    }
    std::string why;
    if (!rename_over(temporary, path, why)) {
        reason = path + ": cannot be written (" + why + ")";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace kvr::tool
