// The file services the package reader needs, as plain function pointers: Win32 in the
// DLL, POSIX in the host tools and tests, memory in the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decomp32/stream.h"

namespace decomp {

inline constexpr std::uint32_t kKeepTime = 0;  // close_write: leave the file's time alone

enum class MadeDir : std::uint8_t {
    kFailed,   // not a folder afterwards (a file or a link is there, or the system said no)
    kMade,     // made now
    kExisted,  // a folder was there already
};

struct FileOps {
    void* ctx = nullptr;
    char separator = '/';  // between folder names in the paths the reader builds
    // Opens for reading. Null on failure; *missing is then true when no such file exists.
    void* (*open_read)(void* ctx, const char* path, bool* missing) = nullptr;
    bool (*file_size)(void* file, std::uint64_t* size) = nullptr;
    bool (*seek)(void* file, std::uint64_t offset) = nullptr;
    // Returns the count read, 0 at the end, kReadError on failure.
    std::size_t (*read)(void* file, std::uint8_t* buf, std::size_t n) = nullptr;
    void (*close_read)(void* file) = nullptr;
    // Creates a new file for writing, in place of any file (or link) at `path`; null on
    // failure. What a link at `path` leads to is never written.
    void* (*create)(void* ctx, const char* path) = nullptr;
    bool (*write)(void* file, const std::uint8_t* data, std::size_t n) = nullptr;
    // Sets the packed date and time (unless kKeepTime) and closes; false when either failed.
    bool (*close_write)(void* file, std::uint32_t dos_time) = nullptr;
    bool (*remove)(void* ctx, const char* path) = nullptr;
    // Renames; false when `to` exists or on any other failure.
    bool (*rename)(void* ctx, const char* from, const char* to) = nullptr;
    // Makes a folder. A link to a folder does not count as one.
    MadeDir (*make_dir)(void* ctx, const char* path) = nullptr;
    // Removes a folder if it is empty; false otherwise.
    bool (*remove_dir)(void* ctx, const char* path) = nullptr;
    // True when `path` itself is a symbolic link, a junction or any other reparse point.
    bool (*is_link)(void* ctx, const char* path) = nullptr;
};

}  // namespace decomp
