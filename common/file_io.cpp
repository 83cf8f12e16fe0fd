/*
 * Reads a whole file into a byte vector, refusing one larger than a bound. Where the stream can
 * seek, the size is asked for first; then the bytes are read in 64 KB pieces with the bound
 * checked again on each piece, so a stream of unknown size is bounded too. Every failure goes
 * through fail, which empties the output and sets the reason to "path: cause", and the unique_ptr
 * closes the FILE on each return.
 */
#include "common/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace common {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool fail(const std::string& path, const std::string& cause, std::vector<std::uint8_t>& out, std::string& reason) {
    out.clear();
    reason = path + ": " + cause;
    return false;
}

}  // namespace

bool read_whole_file(const std::string& path, std::size_t max_bytes, std::vector<std::uint8_t>& out,
                     std::string& reason) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return fail(path, std::strerror(errno), out, reason);
    // The size first, so that a huge file is refused without a huge allocation; a file that
    // cannot seek (a pipe, a device) is read in pieces up to the bound instead.
    long size = -1;
    if (std::fseek(f.get(), 0, SEEK_END) == 0) size = std::ftell(f.get());
    if (size >= 0 && static_cast<unsigned long>(size) > max_bytes) {
        return fail(path, "larger than " + std::to_string(max_bytes) + " bytes", out, reason);
    }
    if (size >= 0 && std::fseek(f.get(), 0, SEEK_SET) != 0) return fail(path, std::strerror(errno), out, reason);
    out.clear();
    try {
        if (size > 0) out.reserve(static_cast<std::size_t>(size));
        std::uint8_t chunk[64 * 1024];
        for (;;) {
            const std::size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
            // Checked again because the size may be unknown (-1) or the file may have grown. With
            // a bound of 100 and 96 bytes held, a piece of 8 gives 104 and the file is refused.
            if (out.size() + n > max_bytes) {
                return fail(path, "larger than " + std::to_string(max_bytes) + " bytes", out, reason);
            }
            out.insert(out.end(), chunk, chunk + n);
            // A short piece ends the loop both at the end of the file and on an error; ferror
            // below tells the two apart.
            if (n < sizeof chunk) break;
        }
    } catch (const std::bad_alloc&) {
        return fail(path, "not enough memory to read it", out, reason);
    }
    if (std::ferror(f.get())) return fail(path, "read error", out, reason);
    return true;
}

}  // namespace common
