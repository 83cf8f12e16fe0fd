/*
 * Implements FileOps with POSIX descriptors. A reader is a heap ReadFile holding the descriptor,
 * and one is made only for regular files. A writer is a malloc'd WriteFile whose 64 KB buffer
 * gathers small writes until it fills or close_write runs. close_write flushes the buffer, sets
 * the file's times, closes the descriptor and frees the WriteFile, so each create is ended by one
 * close_write. posix_file_ops hands out a table built once at start-up, and unix_to_dos_time is
 * the reverse of the packed-time decoding used on close.
 */
#include "decomp32/file_ops_posix.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "decomp32/package_format.h"

namespace decomp {

namespace {

struct ReadFile {
    int fd;
};

// Writes are gathered: the decoder hands over small pieces.
struct WriteFile {
    int fd;
    bool failed;
    std::size_t used;
    std::uint8_t buf[64 * 1024];
};

void* open_read(void*, const char* path, bool* missing) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a name that does not exist counts as missing; a denied permission or any other
        // error is a failure of a file that is there.
        if (missing) *missing = errno == ENOENT || errno == ENOTDIR;
        return nullptr;
    }
    struct stat st;
    // A folder, device or pipe at the path is refused and not reported as missing.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (missing) *missing = false;
        return nullptr;
    }
    return new ReadFile{fd};
}

bool file_size(void* file, std::uint64_t* size) {
    struct stat st;
    if (fstat(static_cast<ReadFile*>(file)->fd, &st) != 0) return false;
    *size = std::uint64_t(st.st_size);
    return true;
}

bool seek(void* file, std::uint64_t offset) {
    return lseek(static_cast<ReadFile*>(file)->fd, off_t(offset), SEEK_SET) == off_t(offset);
}

std::size_t read(void* file, std::uint8_t* buf, std::size_t n) {
    for (;;) {
        const ssize_t got = ::read(static_cast<ReadFile*>(file)->fd, buf, n);
        if (got >= 0) return std::size_t(got);
        if (errno != EINTR) return kReadError;
    }
}

void close_read(void* file) {
    ::close(static_cast<ReadFile*>(file)->fd);
    delete static_cast<ReadFile*>(file);
}

bool write_all(int fd, const std::uint8_t* data, std::size_t n) {
    while (n) {
        const ssize_t put = ::write(fd, data, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        n -= std::size_t(put);
    }
    return true;
}

void* create(void*, const char* path) {
    // An existing file is replaced by a new one, not truncated: a link at `path` (symbolic or
    // hard) goes, and what it led to is left alone.
    if (::unlink(path) != 0 && errno != ENOENT) return nullptr;
    // O_EXCL fails if something was put at the path after the unlink, and O_NOFOLLOW refuses a
    // link there, so only a newly made file is opened.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return nullptr;
    // Allocated with plain malloc, to match the std::free in close_write; the buffer is not
    // cleared, and used marks how much of it holds data.
    WriteFile* f = static_cast<WriteFile*>(std::malloc(sizeof(WriteFile)));
    if (!f) {
        ::close(fd);
        return nullptr;
    }
    f->fd = fd;
    f->failed = false;
    f->used = 0;
    return f;
}

bool flush(WriteFile& f) {
    // After one failure, later flushes drop the buffered bytes and keep returning false; used is
    // reset either way.
    if (f.used && !f.failed) f.failed = !write_all(f.fd, f.buf, f.used);
    f.used = 0;
    return !f.failed;
}

bool write(void* file, const std::uint8_t* data, std::size_t n) {
    WriteFile& f = *static_cast<WriteFile*>(file);
    if (f.failed) return false;
    // With used at 65000, a piece of 1000 first flushes those 65000 bytes and is then buffered. A
    // piece of 70000 is written straight through after the flush.
    if (f.used + n > sizeof f.buf) {
        if (!flush(f)) return false;
        if (n >= sizeof f.buf) {
            f.failed = !write_all(f.fd, data, n);
            return !f.failed;
        }
    }
    std::memcpy(f.buf + f.used, data, n);
    f.used += n;
    return true;
}

// Local time of a packed date and time, as seconds since 1970; false when invalid.
bool dos_time_to_unix(std::uint32_t t, long long* seconds) {
    if (!dos_time_valid(t)) return false;
    std::tm tm{};
    tm.tm_sec = int(t & 31) * 2;
    tm.tm_min = int((t >> 5) & 63);
    tm.tm_hour = int((t >> 11) & 31);
    tm.tm_mday = int((t >> 16) & 31);
    tm.tm_mon = int((t >> 21) & 15) - 1;
    // Bits 0-4 hold the seconds halved, 5-10 the minutes, 11-15 the hours, 16-20 the day, 21-24
    // the month and 25-31 the years after 1980. tm_year counts from 1900, hence the 80.
    tm.tm_year = int((t >> 25) & 127) + 80;
    tm.tm_isdst = -1;
    const std::time_t s = std::mktime(&tm);
    if (s == std::time_t(-1)) return false;
    *seconds = s;
    return true;
}

bool close_write(void* file, std::uint32_t dos_time) {
    WriteFile& f = *static_cast<WriteFile*>(file);
    bool ok = flush(f);
    if (ok && dos_time != kKeepTime) {
        long long seconds = 0;
        ok = dos_time_to_unix(dos_time, &seconds);
        if (ok) {
            struct timespec times[2];
            times[0].tv_sec = times[1].tv_sec = time_t(seconds);
            times[0].tv_nsec = times[1].tv_nsec = 0;
            ok = futimens(f.fd, times) == 0;
        }
    }
    if (::close(f.fd) != 0) ok = false;
    std::free(&f);
    return ok;
}

bool remove_file(void*, const char* path) { return ::unlink(path) == 0; }

bool rename_file(void*, const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    // EINVAL or ENOSYS means the no-replace flag or the call itself is not supported here; any
    // other error, EEXIST included, is final.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace flag: check first.
    struct stat st;
    // lstat, so a link at `to`, even a dangling one, counts as existing.
    if (lstat(to, &st) == 0) return false;
    return ::rename(from, to) == 0;
}

MadeDir make_dir(void*, const char* path) {
    if (::mkdir(path, 0755) == 0) return MadeDir::kMade;
    struct stat st;
    if (errno == EEXIST && lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) return MadeDir::kExisted;
    return MadeDir::kFailed;
}

bool remove_dir(void*, const char* path) { return ::rmdir(path) == 0; }

bool is_link(void*, const char* path) {
    struct stat st;
    return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

const FileOps kOps = [] {
    FileOps ops;
    ops.separator = '/';
    ops.open_read = open_read;
    ops.file_size = file_size;
    ops.seek = seek;
    ops.read = read;
    ops.close_read = close_read;
    ops.create = create;
    ops.write = write;
    ops.close_write = close_write;
    ops.remove = remove_file;
    ops.rename = rename_file;
    ops.make_dir = make_dir;
    ops.remove_dir = remove_dir;
    ops.is_link = is_link;
    return ops;
}();

}  // namespace

const FileOps& posix_file_ops() { return kOps; }

std::uint32_t unix_to_dos_time(long long seconds) {
    const std::time_t s = std::time_t(seconds);
    std::tm tm{};
    // A time before 1980, or one localtime_r cannot convert, becomes the first packed time; a time
    // after 2107 becomes the last.
    if (!localtime_r(&s, &tm) || tm.tm_year < 80) return kFirstDosTime;
    if (tm.tm_year > 80 + 127) return kLastDosTime;
    // For example, 14:30:47 gives hour 14, minute 30 and 23 in the seconds field; a leap second of
    // 60 is taken as 59 first.
    return std::uint32_t(tm.tm_year - 80) << 25 | std::uint32_t(tm.tm_mon + 1) << 21 | std::uint32_t(tm.tm_mday) << 16 |
           std::uint32_t(tm.tm_hour) << 11 | std::uint32_t(tm.tm_min) << 5 | std::uint32_t((tm.tm_sec > 59 ? 59 : tm.tm_sec) / 2);
}

}  // namespace decomp
