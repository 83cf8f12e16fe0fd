/*
 * Builds packages in memory the way a writer would: a header, a directory of fixed-size entries,
 * then each file's bzip2 data enciphered in counter mode under its own nonce. edit_directory
 * deciphers the directory, lets a test change it, and reseals it through seal_directory (CRC, then
 * enciphering again), which yields damaged packages whose directory checks still pass;
 * share_stored_data is built on it. literal_change writes a change stream that adds the whole new
 * file. MemoryFs hands out a FileOps table whose callbacks reach the MemoryFs through ctx or a
 * heap handle, counting open handles and capping the total bytes written.
 */
#include "package_test_support.h"

#if defined(PKGTEST_LIBBZ2)
#include <bzlib.h>
#endif

#include <cstring>
#include <random>

#include "bzip2_test_support.h"
#include "decomp32/crc32.h"
#include "decomp32/decomp32_api.h"
#include "decomp32/package_change.h"

namespace pkgtest {

namespace {

// An empty key selects decomp::kPackageKey, so callers pass {} for default packages.
std::string key_or_default(const std::string& key) { return key.empty() ? std::string(decomp::kPackageKey) : key; }

// Appends v as four little-endian bytes.
void put32(Bytes& out, std::uint32_t v) {
    std::uint8_t b[4];
    decomp::store_le32(b, v);
    out.insert(out.end(), b, b + 4);
}

// Directory CRC over the plain entries, then the entries enciphered if header byte 0 says so.
void seal_directory(Bytes& package, const decomp::Blowfish& bf) {
    std::uint8_t* header = package.data();
    std::uint8_t* entries = header + decomp::kHeaderSize;
    // The entry count is read from header bytes 1..4 as encoded now. dir_size is clamped to the
    // bytes after the header, so an edited count larger than the entries present stops at the end
    // of the package.
    const std::size_t count = decomp::load_le32(header + 1);
    const std::size_t dir_size = std::min(count * decomp::kEntrySize, package.size() - decomp::kHeaderSize);
    std::uint32_t crc = decomp::directory_crc_start(header);
    // The CRC starts from a value taken from the header and then covers the plain entries, so it
    // has to be computed before the entries are enciphered.
    crc = decomp::crc32_update(crc, entries, dir_size);
    decomp::store_le32(header + decomp::kHeaderCrcSpan, crc);
    if (header[0] == 1) {
        decomp::CtrCipher ctr;
        // The directory nonce starts at header byte 19 and the counter at 0. Counter mode XORs a
        // keystream, so the same call in edit_directory deciphers.
        decomp::ctr_start(ctr, bf, header + 19, 0);
        decomp::ctr_apply(ctr, entries, dir_size);
    }
}

}  // namespace

Bytes compress(const Bytes& data) {
#if defined(PKGTEST_LIBBZ2)
    // Natively the reference compressor is at hand and much faster than the test encoder.
    Bytes packed(data.size() + data.size() / 100 + 600);
    unsigned packed_size = unsigned(packed.size());
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &packed_size,
                                 const_cast<char*>(reinterpret_cast<const char*>(data.data())), unsigned(data.size()),
                                 9, 0, 0) == BZ_OK) {
        packed.resize(packed_size);
        return packed;
    }
#endif
    // Fallback: the data is cut into 200000-byte pieces, each a complete stream of its own, and
    // the streams are concatenated. For example, 450000 bytes give streams for 200000, 200000 and
    // 50000 bytes; empty data gives no bytes.
    Bytes out;
    const std::size_t piece = 200 * 1000;
    for (std::size_t at = 0; at < data.size(); at += piece) {
        const std::size_t n = std::min(piece, data.size() - at);
        Bytes part(data.begin() + at, data.begin() + at + n);
        Bytes stream = bztest::make_stream(part, 9);
        out.insert(out.end(), stream.begin(), stream.end());
    }
    return out;
}

Bytes build_package(const std::vector<TestFile>& files, const BuildOptions& options) {
    decomp::Blowfish bf;
    decomp::derive_blowfish(key_or_default(options.key).c_str(), bf);
    // A fixed seed repeats the nonces. The directory nonce is drawn first, then one 8-byte nonce
    // per entry in file order.
    std::mt19937 rng(options.seed);
    auto fill_nonce = [&](std::uint8_t* n) {
        for (int i = 0; i < 8; ++i) n[i] = std::uint8_t(rng());
    };

    decomp::PackageHeader h;
    h.directory_enciphered = options.encipher_directory;
    h.entry_count = std::uint32_t(files.size());
    // A disk_size of 0 leaves the header's default disk sizes; otherwise the first and later disks
    // get the same size.
    if (options.disk_size) h.first_disk_size = h.further_disk_size = options.disk_size;
    h.key_check = decomp::key_check_value(bf);
    fill_nonce(h.directory_nonce);

    // File data begins right after the directory. The directory is reserved as zeros now and
    // filled once every entry's offsets are known.
    const std::size_t dir_end = decomp::kHeaderSize + files.size() * decomp::kEntrySize;
    Bytes pkg(dir_end, 0);
    std::vector<decomp::PackageEntry> entries(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        decomp::PackageEntry& e = entries[i];
        // Names longer than 64 bytes are cut to 64.
        std::memcpy(e.name, files[i].name.c_str(), std::min<std::size_t>(files[i].name.size(), 64));
        e.kind = files[i].kind;
        e.dos_time = files[i].dos_time;
        e.size = std::uint32_t(files[i].data.size());
        e.crc = decomp::crc32_update(0, files[i].data.data(), files[i].data.size());
        fill_nonce(e.nonce);
        // An empty file stores no bytes: packed_size is 0 and data_start equals data_end.
        Bytes stored = files[i].data.empty() ? Bytes{} : compress(files[i].data);
        decomp::CtrCipher ctr;
        decomp::ctr_start(ctr, bf, e.nonce, 0);
        decomp::ctr_apply(ctr, stored.data(), stored.size());
        e.packed_size = std::uint32_t(stored.size());
        // packed_crc covers the enciphered bytes; crc covers the original data.
        e.packed_crc = decomp::crc32_update(0, stored.data(), stored.size());
        // Offsets are positions in the whole package. locate_offset turns data_start into a disk
        // number using the header's disk sizes.
        e.data_start = std::uint32_t(pkg.size());
        e.data_end = std::uint32_t(pkg.size() + stored.size());
        unsigned disk = 0;
        std::uint64_t in_disk = 0;
        decomp::locate_offset(h, e.data_start, disk, in_disk);
        e.disk = std::uint8_t(disk);
        pkg.insert(pkg.end(), stored.begin(), stored.end());
    }
    // Entries are encoded after all data is placed, then the header. seal_directory reads the
    // encoded count and flag byte, so it must come last.
    for (std::size_t i = 0; i < files.size(); ++i)
        decomp::encode_entry(entries[i], pkg.data() + decomp::kHeaderSize + i * decomp::kEntrySize);
    decomp::encode_header(h, pkg.data());
    seal_directory(pkg, bf);
    return pkg;
}

// Cuts the package into consecutive disk_size slices; only the last can be shorter. For example,
// 25000 bytes with 10000-byte disks give 10000, 10000 and 5000.
std::vector<Bytes> split_disks(const Bytes& package, std::uint32_t disk_size) {
    std::vector<Bytes> disks;
    for (std::size_t at = 0; at < package.size(); at += disk_size)
        disks.emplace_back(package.begin() + at, package.begin() + std::min(package.size(), at + disk_size));
    return disks;
}

void edit_directory(Bytes& package, const std::function<void(std::uint8_t* header, std::uint8_t* entries)>& edit,
                    const std::string& key) {
    decomp::Blowfish bf;
    decomp::derive_blowfish(key_or_default(key).c_str(), bf);
    edit_directory(package, edit, bf);
}

void edit_directory(Bytes& package, const std::function<void(std::uint8_t* header, std::uint8_t* entries)>& edit,
                    const decomp::Blowfish& bf) {
    std::uint8_t* header = package.data();
    // The count is taken before the edit, so deciphering covers the directory as it was.
    // seal_directory then reads the count again, after the edit.
    const std::size_t count = decomp::load_le32(header + 1);
    std::uint8_t* entries = header + decomp::kHeaderSize;
    const std::size_t dir_size = std::min(count * decomp::kEntrySize, package.size() - decomp::kHeaderSize);
    // Whether a directory was enciphered is decided by the byte before the edit.
    const bool was_enciphered = header[0] == 1;
    decomp::CtrCipher ctr;
    // Enciphering after the edit follows header byte 0 as the edit leaves it, so an edit can turn
    // directory enciphering on or off.
    if (was_enciphered) {
        decomp::ctr_start(ctr, bf, header + 19, 0);
        decomp::ctr_apply(ctr, entries, dir_size);
    }
    edit(header, entries);
    seal_directory(package, bf);
}

void share_stored_data(Bytes& package, std::size_t from, std::size_t to, const std::string& key) {
    edit_directory(package, [&](std::uint8_t*, std::uint8_t* entries) {
        // Everything after the name: CRCs, date, sizes, nonce, method, range, disk, kind.
        std::memcpy(entries + to * decomp::kEntrySize + 65, entries + from * decomp::kEntrySize + 65,
                    decomp::kEntrySize - 65);
    }, key);
}

Bytes literal_change(const Bytes& old_data, const Bytes& new_data) {
    // Layout: the 4-byte signature; old size and CRC; new size and CRC; an optional add operation
    // with its length and bytes; the end marker. New data of 3 bytes gives 4+16+1+4+3+1 = 29
    // bytes; empty new data gives 21 bytes.
    Bytes out(decomp::kChangeSignature, decomp::kChangeSignature + 4);
    put32(out, std::uint32_t(old_data.size()));
    put32(out, decomp::crc32_update(0, old_data.data(), old_data.size()));
    put32(out, std::uint32_t(new_data.size()));
    put32(out, decomp::crc32_update(0, new_data.data(), new_data.size()));
    if (!new_data.empty()) {
        out.push_back(decomp::kChangeAdd);
        put32(out, std::uint32_t(new_data.size()));
        out.insert(out.end(), new_data.begin(), new_data.end());
    }
    out.push_back(decomp::kChangeEnd);
    return out;
}

// ----- MemoryFs -----

namespace {

// Each read handle keeps its own position. Size and read look the file up by path on every call,
// so they see its current contents.
struct ReadHandle {
    MemoryFs* fs;
    std::string path;
    std::uint64_t pos;
};

struct WriteHandle {
    MemoryFs* fs;
    std::string path;
};

// `missing` is set only when the path is neither a file nor a folder. A folder path returns null
// with `missing` false.
void* mem_open_read(void* ctx, const char* path, bool* missing) {
    auto* fs = static_cast<MemoryFs*>(ctx);
    if (!fs->files.count(path)) {
        *missing = !fs->dirs.count(path);
        return nullptr;
    }
    ++fs->open_handles;
    return new ReadHandle{fs, path, 0};
}

bool mem_size(void* file, std::uint64_t* size) {
    auto* h = static_cast<ReadHandle*>(file);
    *size = h->fs->files[h->path].size();
    return true;
}

bool mem_seek(void* file, std::uint64_t offset) {
    static_cast<ReadHandle*>(file)->pos = offset;
    return true;
}

// Reads at most the bytes left and returns 0 at or past the end. Seeking never fails, so a seek
// beyond the end leads to reads of 0.
std::size_t mem_read(void* file, std::uint8_t* buf, std::size_t n) {
    auto* h = static_cast<ReadHandle*>(file);
    const Bytes& data = h->fs->files[h->path];
    if (h->pos >= data.size()) return 0;
    n = std::min<std::size_t>(n, data.size() - h->pos);
    std::memcpy(buf, data.data() + h->pos, n);
    h->pos += n;
    return n;
}

void mem_close_read(void* file) {
    auto* h = static_cast<ReadHandle*>(file);
    --h->fs->open_handles;
    delete h;
}

// Creating over a folder path fails. Otherwise any existing file is emptied, the path is added to
// `created` and counted, and open_handles goes up until close_write.
void* mem_create(void* ctx, const char* path) {
    auto* fs = static_cast<MemoryFs*>(ctx);
    if (fs->dirs.count(path)) return nullptr;
    fs->files[path].clear();
    fs->created.insert(path);
    ++fs->create_count[path];
    ++fs->open_handles;
    return new WriteHandle{fs, path};
}

bool mem_write(void* file, const std::uint8_t* data, std::size_t n) {
    auto* h = static_cast<WriteHandle*>(file);
    // write_limit caps the bytes written across all files. Comparing against the room left avoids
    // overflow with the default maximum. A write that does not fit fails whole: with a limit of
    // 100 and 90 written, a 20-byte write appends nothing.
    if (n > h->fs->write_limit - h->fs->written) return false;
    h->fs->written += n;
    Bytes& f = h->fs->files[h->path];
    f.insert(f.end(), data, data + n);
    return true;
}

bool mem_close_write(void* file, std::uint32_t dos_time) {
    auto* h = static_cast<WriteHandle*>(file);
    // kKeepTime leaves any recorded time as it is.
    if (dos_time != decomp::kKeepTime) h->fs->times[h->path] = dos_time;
    --h->fs->open_handles;
    delete h;
    return true;
}

// Removes the file and its time; returns false if there was no such file. Folders are left alone.
bool mem_remove(void* ctx, const char* path) {
    auto* fs = static_cast<MemoryFs*>(ctx);
    fs->times.erase(path);
    return fs->files.erase(path) > 0;
}

bool mem_rename(void* ctx, const char* from, const char* to) {
    auto* fs = static_cast<MemoryFs*>(ctx);
    // Fails if the source is missing or the destination is already a file or a folder. The time
    // moves with the file.
    if (!fs->files.count(from) || fs->files.count(to) || fs->dirs.count(to)) return false;
    fs->files[to] = std::move(fs->files[from]);
    fs->files.erase(from);
    if (fs->times.count(from)) fs->times[to] = fs->times[from];
    fs->times.erase(from);
    return true;
}

decomp::MadeDir mem_make_dir(void* ctx, const char* path) {
    auto* fs = static_cast<MemoryFs*>(ctx);
    // A link path reports kExisted, standing for the folder it points to, and is not added to
    // `dirs`.
    if (fs->files.count(path)) return decomp::MadeDir::kFailed;
    if (fs->links.count(path)) return decomp::MadeDir::kExisted;
    return fs->dirs.insert(path).second ? decomp::MadeDir::kMade : decomp::MadeDir::kExisted;
}

// Only an empty folder goes: nothing below it.
bool mem_remove_dir(void* ctx, const char* path) {
    auto* fs = static_cast<MemoryFs*>(ctx);
    // The trailing slash keeps "a/bc" from counting as below "a/b". lower_bound finds the first
    // path not less than the prefix; if that path starts with the prefix, something lies below.
    const std::string below = std::string(path) + "/";
    auto has_below = [&](const auto& paths) {
        const auto it = paths.lower_bound(below);
        return it != paths.end() && it->first.compare(0, below.size(), below) == 0;
    };
    const auto dir_below = fs->dirs.lower_bound(below);
    if (has_below(fs->files) || (dir_below != fs->dirs.end() && dir_below->compare(0, below.size(), below) == 0))
        return false;
    return fs->dirs.erase(path) > 0;
}

bool mem_is_link(void* ctx, const char* path) { return static_cast<MemoryFs*>(ctx)->links.count(path) > 0; }

}  // namespace

// ctx is this MemoryFs, so it must outlive the returned table and every handle opened through it.
decomp::FileOps MemoryFs::ops() {
    decomp::FileOps o;
    o.ctx = this;
    o.separator = '/';
    o.open_read = mem_open_read;
    o.file_size = mem_size;
    o.seek = mem_seek;
    o.read = mem_read;
    o.close_read = mem_close_read;
    o.create = mem_create;
    o.write = mem_write;
    o.close_write = mem_close_write;
    o.remove = mem_remove;
    o.rename = mem_rename;
    o.make_dir = mem_make_dir;
    o.remove_dir = mem_remove_dir;
    o.is_link = mem_is_link;
    return o;
}

}  // namespace pkgtest
