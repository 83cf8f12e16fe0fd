/*
 * Builds packages and setup files for kvrpack. collect_inputs turns folders, files and @lists into
 * named inputs. write_package checks names, sizes and disk options before creating anything, then
 * write_contents reserves zeroed room for header and directory, compresses each input with bzip2,
 * enciphers it in counter mode with its own nonce and streams it through DiskWriter, which cuts
 * the stream into disk files. Last, the directory is built from the recorded CRCs, sizes and
 * offsets, checksummed, optionally enciphered and written over the reserved room at the start of
 * disk 0. write_setup puts a zero-padded loader before a package.
 */
#include "tools/kvrpack/package_writer.h"

#include <bzlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>

#include "decomp32/crc32.h"
#include "decomp32/decomp32_api.h"
#include "decomp32/package_change.h"
#include "decomp32/package_directory.h"
#include "decomp32/package_format.h"
#include "tools/kvrpack/host_system.h"

namespace kvrpack {

using decomp::kEntrySize;
using decomp::kHeaderSize;

namespace {

// Lets File close its stream on every return path; a null stream is skipped.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Sizes and offsets in the package are 32-bit. (A function, so that 32-bit hosts, where a
// memory size always fits, compile the same check without a warning.)
bool fits_in_32_bits(std::uint64_t n) { return n <= 0xFFFFFFFFull; }

// Reads errno, so it must be called right after the failing C library call.
std::string system_error(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Reads the file into `data` in 64 KiB pieces, replacing what it held; a read error after partial
// data still fails.
bool read_whole(const std::string& path, std::vector<std::uint8_t>& data, std::string& error) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        error = system_error("cannot open", path);
        return false;
    }
    data.clear();
    std::uint8_t buf[65536];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) data.insert(data.end(), buf, buf + got);
    if (std::ferror(f.get())) {
        error = system_error("cannot read", path);
        return false;
    }
    return true;
}

// The package as one byte stream, cut into disk files of `disk_size` bytes when split.
class DiskWriter {
  public:
    // disk_size 0 means one file with no limit; otherwise the pattern is formatted with each disk
    // number in turn.
    DiskWriter(std::string pattern, std::uint64_t disk_size) : pattern_(std::move(pattern)), disk_size_(disk_size) {}

    bool write(const std::uint8_t* data, std::size_t n, std::string& error) {
        while (n) {
            // A new disk is opened before the first byte and whenever the current one holds
            // exactly disk_size bytes, and only while bytes remain, so no empty disk is made at
            // the end.
            if (!file_ || (disk_size_ && in_disk_ == disk_size_)) {
                if (file_) {
                    if (!close_current(error)) return false;
                    ++disk_;
                }
                if (disk_ >= decomp::kMaxDisks) {
                    error = "package needs more than 256 disks";
                    return false;
                }
                if (!open_disk(disk_, "wb", error)) return false;
                in_disk_ = 0;
            }
            std::size_t take = n;
            // Writes at most what still fits: with disk_size 1000 and 900 bytes already in the
            // disk, a 300-byte write puts 100 bytes here and 200 on the next disk.
            if (disk_size_ && take > disk_size_ - in_disk_) take = std::size_t(disk_size_ - in_disk_);
            if (std::fwrite(data, 1, take, file_.get()) != take) {
                error = system_error("cannot write", path_);
                return false;
            }
            data += take;
            n -= take;
            in_disk_ += take;
            // pos_ counts bytes across all disks, which is the offset in the whole package stream
            // that entries record.
            pos_ += take;
        }
        return true;
    }

    // Writes `n` bytes again at the very start of disk 0 and closes everything.
    bool finish(const std::uint8_t* start, std::size_t n, std::string& error) {
        // The start of disk 0 is rewritten, so n must not exceed the first disk; write_package
        // makes the disk size hold header and directory.
        if (!close_current(error)) return false;
        // r+b opens disk 0 for update without truncating it, so only the first n bytes change.
        if (!open_disk(0, "r+b", error)) return false;
        if (std::fwrite(start, 1, n, file_.get()) != n) {
            error = system_error("cannot write", path_);
            return false;
        }
        return close_current(error);
    }

    std::uint64_t pos() const { return pos_; }

    // After a failure: no half-made package stays behind.
    void remove_all() {
        // The open file is closed before any removal.
        file_.reset();
        // Every disk path opened so far is removed.
        for (const std::string& path : made_) std::remove(path.c_str());
    }

  private:
    bool open_disk(unsigned disk, const char* mode, std::string& error) {
        char path[4096];
        if (!decomp::format_disk_path(pattern_.c_str(), disk, path, sizeof path)) {
            error = "package name too long";
            return false;
        }
        path_ = path;
        file_.reset(std::fopen(path, mode));
        if (!file_) {
            error = system_error("cannot create", path_);
            return false;
        }
        // Disk 0 is opened twice, by write and again by finish; each path is recorded once.
        if (std::find(made_.begin(), made_.end(), path_) == made_.end()) made_.push_back(path_);
        return true;
    }

    bool close_current(std::string& error) {
        if (!file_) return true;
        // release hands the stream to fclose so the FileCloser does not close it again; fclose's
        // result catches write errors left in the buffer.
        const bool ok = std::fclose(file_.release()) == 0;
        if (!ok) error = system_error("cannot write", path_);
        return ok;
    }

    std::string pattern_, path_;
    std::vector<std::string> made_;
    std::uint64_t disk_size_;
    File file_;
    unsigned disk_ = 0;
    std::uint64_t in_disk_ = 0, pos_ = 0;
};

// Compresses a byte stream with libbz2, enciphers the result and appends it to the package.
class EntryEncoder {
  public:
    EntryEncoder(DiskWriter& out, const decomp::Blowfish& bf, const std::uint8_t nonce[8], int level)
        : out_(out) {
        // Each entry gets its own counter-mode stream, started from its nonce at counter 0.
        decomp::ctr_start(ctr_, bf, nonce, 0);
        std::memset(&bz_, 0, sizeof bz_);
        // Block size is the level 1-9 in units of 100k, with verbosity 0 and work factor 0
        // (bzip2's default); a failed start is only recorded, and the first pump reports it.
        ok_ = BZ2_bzCompressInit(&bz_, level, 0, 0) == BZ_OK;
    }
    ~EntryEncoder() { BZ2_bzCompressEnd(&bz_); }

    bool add(const std::uint8_t* data, std::size_t n, std::string& error) {
        // crc and size cover the uncompressed input; packed_crc and packed_size cover the
        // enciphered output as stored.
        crc_ = decomp::crc32_update(crc_, data, n);
        size_ += n;
        bz_.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(data));
        bz_.avail_in = unsigned(n);
        // Each pump takes at most 64 KiB of output; the loop runs until bzip2 has taken all input,
        // which may leave output still held inside the compressor.
        while (bz_.avail_in) {
            if (!pump(BZ_RUN, error)) return false;
        }
        return true;
    }

    bool finish(std::string& error) {
        // Nothing more to feed; BZ_FINISH is repeated, each pass draining one buffer, until bzip2
        // reports the end of the stream.
        bz_.avail_in = 0;
        for (;;) {
            const int rc = pump_rc(BZ_FINISH, error);
            if (rc == BZ_STREAM_END) return true;
            if (rc != BZ_FINISH_OK) return false;
        }
    }

    std::uint32_t crc() const { return crc_; }
    std::uint64_t size() const { return size_; }
    std::uint32_t packed_crc() const { return packed_crc_; }
    std::uint64_t packed_size() const { return packed_size_; }

  private:
    // For BZ_RUN the only success is BZ_RUN_OK.
    bool pump(int action, std::string& error) { return pump_rc(action, error) == BZ_RUN_OK; }

    int pump_rc(int action, std::string& error) {
        if (!ok_) {
            error = "bzip2 compressor could not start";
            return BZ_CONFIG_ERROR;
        }
        std::uint8_t buf[65536];
        bz_.next_out = reinterpret_cast<char*>(buf);
        bz_.avail_out = sizeof buf;
        const int rc = BZ2_bzCompress(&bz_, action);
        const std::size_t produced = sizeof buf - bz_.avail_out;
        // Any result other than the three success codes fails without writing the produced bytes.
        if (rc != BZ_RUN_OK && rc != BZ_FINISH_OK && rc != BZ_STREAM_END) {
            error = "bzip2 compressor failed";
            return rc;
        }
        if (produced) {
            // Enciphering comes before the CRC, so packed_crc matches the bytes in the package,
            // not the plain bzip2 data.
            decomp::ctr_apply(ctr_, buf, produced);
            packed_crc_ = decomp::crc32_update(packed_crc_, buf, produced);
            packed_size_ += produced;
            // BZ_IO_ERROR makes callers stop; DiskWriter has already set `error`.
            if (!out_.write(buf, produced, error)) return BZ_IO_ERROR;
        }
        return rc;
    }

    DiskWriter& out_;
    decomp::CtrCipher ctr_;
    bz_stream bz_;
    bool ok_ = false;
    std::uint32_t crc_ = 0, packed_crc_ = 0;
    std::uint64_t size_ = 0, packed_size_ = 0;
};

// 64 random bits per cipher stream, from the system's source of randomness.
class NonceSource {
  public:
    void fill(std::uint8_t out[8]) {
        // Two draws of random_device are joined, the first in the high half, and stored lowest
        // byte first.
        const std::uint64_t n = std::uint64_t(random_()) << 32 | random_();
        for (int i = 0; i < 8; ++i) out[i] = std::uint8_t(n >> (8 * i));
    }

  private:
    std::random_device random_;
};

void add_file(const std::string& path, const std::string& name, std::vector<InputFile>& out) {
    InputFile in;
    in.source = path;
    in.name = name;
    out.push_back(std::move(in));
}

// A line without a tab is another INPUT (folder, file or even @list); with a tab, the part before
// it is the source and the part after it is the name, with '/' turned into '\'. E.g.
// "src/a.txt<TAB>data/a.txt" packs src/a.txt as data\a.txt.
bool add_list(const std::string& list, std::vector<InputFile>& out, std::string& error) {
    std::ifstream in(list);
    if (!in) {
        error = system_error("cannot open list", list);
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Drops the CR of lists with CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines and lines starting with '#' are skipped.
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            if (!collect_inputs(line, out, error)) return false;
            continue;
        }
        std::string name = line.substr(tab + 1);
        std::replace(name.begin(), name.end(), '/', '\\');
        add_file(line.substr(0, tab), name, out);
    }
    return true;
}

// The rules the reader applies to names, before anything is packed.
bool check_inputs(const std::vector<InputFile>& inputs, std::string& error) {
    // Index of the names with their input positions, used for the clash lookups; it is freed at
    // the end on every path, which is why failures set ok instead of returning.
    decomp::DirectoryIndex index;
    bool ok = true;
    for (std::size_t i = 0; i < inputs.size() && ok; ++i) {
        const InputFile& in = inputs[i];
        if (const char* bad = decomp::check_entry_name(in.name.c_str(), in.name.size())) {
            error = "cannot pack \"" + in.name + "\": " + bad;
            ok = false;
        } else if (in.kind == decomp::kKindChange && decomp::is_change_work_file(in.name.c_str())) {
            error = "cannot pack \"" + in.name + "\" as a change: a changed file may not be named " +
                    decomp::kChangeWorkFile + " or " + decomp::kChangeOldFile;
            ok = false;
        } else if (!decomp::index_add(index, std::uint32_t(i), in.name.c_str(), 0, 0)) {
            error = "out of memory";
            ok = false;
        }
    }
    decomp::EntryPair pair;
    bool folder_clash = false;
    if (ok && decomp::find_name_clash(index, pair, folder_clash)) {
        const std::string& a = inputs[pair.first].name;
        const std::string& b = inputs[pair.second].name;
        if (!folder_clash) {
            error = "\"" + a + "\" and \"" + b + "\" name the same file (letter case does not count)";
        } else {
            // In a folder clash the shorter name is the file: "a" against "a\b" reports "a" as the
            // file.
            const bool a_is_file = a.size() < b.size();
            error = "\"" + (a_is_file ? a : b) + "\" is a file, and \"" + (a_is_file ? b : a) +
                    "\" needs a folder of that name";
        }
        ok = false;
    }
    // A change works through files beside the one it changes; no input may be there.
    for (std::size_t i = 0; i < inputs.size() && ok; ++i) {
        if (inputs[i].kind != decomp::kKindChange) continue;
        for (const char* work : {decomp::kChangeWorkFile, decomp::kChangeOldFile}) {
            char name[decomp::kMaxNameLength + 1];
            std::uint32_t other = 0;
            // A work file name that cannot be formed, or that no input uses, is no conflict.
            if (!decomp::change_work_name(inputs[i].name.c_str(), work, name, sizeof name) ||
                !decomp::find_file(index, name, &other))
                continue;
            error = "\"" + inputs[other].name + "\" would be overwritten by the work file of the change \"" +
                    inputs[i].name + "\"";
            ok = false;
            break;
        }
    }
    decomp::index_free(index);
    return ok;
}

}  // namespace

// Appends to `out`; an argument without a leading '@' is looked up on disk, and one that is
// neither a folder nor a file is an error.
bool collect_inputs(const std::string& arg, std::vector<InputFile>& out, std::string& error) {
    if (!arg.empty() && arg[0] == '@') return add_list(arg.substr(1), out, error);
    switch (path_kind(arg)) {
    case PathKind::kFolder: {
        std::vector<FolderFile> files;
        if (!list_folder(arg, files, error)) return false;
        // Folder inputs are named by their path below the folder, in the listing's sorted order.
        for (const FolderFile& f : files) add_file(f.path, f.name, out);
        return true;
    }
    case PathKind::kFile: {
        // A lone file is named by its last path part only.
        add_file(arg, file_name_of(arg), out);
        return true;
    }
    case PathKind::kNone:
        break;
    }
    error = "no such file or folder: " + arg;
    return false;
}

// Turns 14 hex digits into 7 raw key bytes; `key` is cleared first, so after a failure it may hold
// part of a key.
bool parse_key(const std::string& hex, std::string& key, std::string& error) {
    if (hex.size() != 14) {
        error = "a package key is 14 hex digits (7 bytes)";
        return false;
    }
    key.clear();
    for (std::size_t i = 0; i < 14; i += 2) {
        unsigned v = 0;
        // sscanf alone would accept a sign or a space in the pair, so both characters are also
        // checked to be hex digits.
        if (std::sscanf(hex.substr(i, 2).c_str(), "%2x", &v) != 1 || !std::isxdigit(static_cast<unsigned char>(hex[i])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[i + 1]))) {
            error = "bad hex digits in package key";
            return false;
        }
        // The key is later passed as a C string, so a zero byte would end it early.
        if (v == 0) {
            error = "package key bytes must not be zero";
            return false;
        }
        key.push_back(char(v));
    }
    return true;
}

namespace {

// Data first (room for header and directory kept), then header and directory.
bool write_contents(DiskWriter& out, const std::vector<InputFile>& inputs, const PackOptions& options,
                    decomp::PackageHeader& header, const decomp::Blowfish& bf, NonceSource& nonces,
                    std::uint64_t directory_end, std::uint64_t total, std::string& error) {
    // Header and directory are written last; their room first.
    std::vector<std::uint8_t> start(directory_end, 0);
    // The zeroed placeholder makes every data offset start after the header and directory.
    if (!out.write(start.data(), start.size(), error)) return false;

    std::vector<decomp::PackageEntry> entries(inputs.size());
    std::uint64_t done = 0;
    std::vector<std::uint8_t> buf(1 << 20);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const InputFile& in = inputs[i];
        decomp::PackageEntry& e = entries[i];
        std::memcpy(e.name, in.name.data(), in.name.size());
        e.name[in.name.size()] = '\0';
        e.kind = in.kind;
        // Time of the source; for a change that is the new file.
        e.dos_time = file_dos_time(in.source);
        nonces.fill(e.nonce);
        // The entry's position in the package stream, before any of its data.
        const std::uint64_t start_pos = out.pos();
        EntryEncoder enc(out, bf, e.nonce, options.level);
        if (in.kind == decomp::kKindChange) {
            std::vector<std::uint8_t> old_data, new_data;
            // Both versions are read whole, since make_change works on complete buffers.
            if (!read_whole(in.old_source, old_data, error) || !read_whole(in.source, new_data, error)) return false;
            const std::vector<std::uint8_t> change = make_change(old_data, new_data);
            if (!fits_in_32_bits(change.size())) {
                error = "change for " + in.name + " is 4 GiB or larger";
                return false;
            }
            if (!enc.add(change.data(), change.size(), error)) return false;
            // Progress counts the new file's size, matching the total, which summed the sources'
            // sizes.
            done += new_data.size();
        } else {
            File f(std::fopen(in.source.c_str(), "rb"));
            if (!f) {
                error = system_error("cannot open", in.source);
                return false;
            }
            std::size_t got;
            while ((got = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) {
                if (!enc.add(buf.data(), got, error)) return false;
                done += got;
                // Progress after every 1 MiB read.
                if (options.progress) options.progress(done, total);
            }
            if (std::ferror(f.get())) {
                error = system_error("cannot read", in.source);
                return false;
            }
        }
        // The file may have grown since write_package measured it.
        if (!fits_in_32_bits(enc.size())) {
            error = in.source + " grew to 4 GiB or more while packing";
            return false;
        }
        // An empty file is stored as nothing at all (the compressor has not written yet).
        if (enc.size() != 0 && !enc.finish(error)) return false;
        // Progress again after the entry, so changes and empty files are counted too.
        if (options.progress) options.progress(done, total);
        e.crc = enc.crc();
        e.size = std::uint32_t(enc.size());
        e.packed_crc = enc.packed_crc();
        e.packed_size = std::uint32_t(enc.packed_size());
        if (!fits_in_32_bits(out.pos())) {
            error = "package would be 4 GiB or larger";
            return false;
        }
        // data_start and data_end are stream offsets; an empty file has data_start equal to
        // data_end.
        e.data_start = std::uint32_t(start_pos);
        e.data_end = std::uint32_t(out.pos());
        unsigned disk = 0;
        std::uint64_t in_disk = 0;
        // Disk holding the entry's first byte, found from the disk sizes in the header.
        if (!decomp::locate_offset(header, start_pos, disk, in_disk)) {
            error = "package needs more than 256 disks";
            return false;
        }
        e.disk = std::uint8_t(disk);
    }

    // Directory: plain for the CRC, then enciphered when asked.
    std::vector<std::uint8_t> directory(inputs.size() * kEntrySize);
    for (std::size_t i = 0; i < entries.size(); ++i) decomp::encode_entry(entries[i], directory.data() + i * kEntrySize);
    // Header bytes first, since directory_crc_start reads from them; the header is encoded again
    // once the CRC is in.
    encode_header(header, start.data());
    header.directory_crc = decomp::crc32_update(decomp::directory_crc_start(start.data()), directory.data(),
                                                directory.size());
    encode_header(header, start.data());
    if (header.directory_enciphered) {
        decomp::CtrCipher ctr;
        // The directory stream uses the header's own nonce at counter 0, apart from every entry's
        // nonce.
        decomp::ctr_start(ctr, bf, header.directory_nonce, 0);
        decomp::ctr_apply(ctr, directory.data(), directory.size());
    }
    std::memcpy(start.data() + kHeaderSize, directory.data(), directory.size());
    // Header and directory replace the zeros at the start of disk 0.
    return out.finish(start.data(), start.size(), error);
}

}  // namespace

bool write_package(const std::string& output, const std::vector<InputFile>& inputs, const PackOptions& options,
                   std::string& error) {
    // All checks come before any file is created, so a refused package leaves nothing behind.
    if (options.level < 1 || options.level > 9) {
        error = "bzip2 level must be 1 to 9";
        return false;
    }
    if (!check_inputs(inputs, error)) return false;
    // Bytes of header and directory, which the first disk must hold since finish rewrites them
    // there.
    const std::uint64_t directory_end = kHeaderSize + std::uint64_t(inputs.size()) * kEntrySize;
    if (options.disk_size) {
        if (output.find("%d") == std::string::npos) {
            error = "a package split over disks needs \"%d\" in its name (the disk number)";
            return false;
        }
        if (options.disk_size < directory_end || options.disk_size >= decomp::kNotSplit) {
            error = "disk size must hold the header and directory (" + std::to_string(directory_end) +
                    " bytes) and be below 4 GiB";
            return false;
        }
    }
    // At most 0xFFFFFF (16,777,215) entries.
    if (inputs.size() > 0xFFFFFFu) {
        error = "too many files";
        return false;
    }

    // total is measured up front for progress; a file that grows later is caught by the size check
    // in write_contents.
    std::uint64_t total = 0;
    for (const InputFile& in : inputs) {
        std::uint64_t size = 0;
        if (!file_size_of(in.source, size, error)) return false;
        if (!fits_in_32_bits(size)) {
            error = in.source + " is 4 GiB or larger";
            return false;
        }
        total += size;
    }

    decomp::Blowfish bf;
    const std::string key = options.key.empty() ? std::string(decomp::kPackageKey) : options.key;
    // Same key default as the reading commands, so a package packed without --key opens without
    // one.
    decomp::derive_blowfish(key.c_str(), bf);
    NonceSource nonces;

    decomp::PackageHeader header;
    header.directory_enciphered = options.encipher_directory;
    header.entry_count = std::uint32_t(inputs.size());
    // Both disk sizes are the same; without splitting they keep their defaults.
    if (options.disk_size) header.first_disk_size = header.further_disk_size = std::uint32_t(options.disk_size);
    header.key_check = decomp::key_check_value(bf);
    nonces.fill(header.directory_nonce);

    DiskWriter out(output, options.disk_size);
    if (write_contents(out, inputs, options, header, bf, nonces, directory_end, total, error)) return true;
    // A failure inside write_contents removes every disk file made.
    out.remove_all();
    return false;
}

bool write_setup(const std::string& loader, const std::string& package, const std::string& output,
                 std::uint64_t offset, std::string& error) {
    std::vector<std::uint8_t> image;
    if (!read_whole(loader, image, error)) return false;
    // offset 0 means the loader's own length; --offset refuses 0, so 0 only arrives when it was
    // not given.
    if (offset == 0) offset = image.size();
    if (image.size() > offset) {
        error = "loader is " + std::to_string(image.size()) + " bytes, longer than the package offset " +
                std::to_string(offset);
        return false;
    }
    // Pads with zeros: a 3000-byte loader with offset 4096 gets 1096 zero bytes before the
    // package.
    image.resize(offset, 0);
    // The package is opened before the output is created, so a missing package leaves no output
    // file.
    File in(std::fopen(package.c_str(), "rb"));
    if (!in) {
        error = system_error("cannot open", package);
        return false;
    }
    File out(std::fopen(output.c_str(), "wb"));
    if (!out) {
        error = system_error("cannot create", output);
        return false;
    }
    if (std::fwrite(image.data(), 1, image.size(), out.get()) != image.size()) {
        error = system_error("cannot write", output);
        return false;
    }
    std::uint8_t buf[65536];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, in.get())) > 0) {
        if (std::fwrite(buf, 1, got, out.get()) != got) {
            error = system_error("cannot write", output);
            return false;
        }
    }
    if (std::ferror(in.get())) {
        error = system_error("cannot read", package);
        return false;
    }
    // fclose's result is checked because buffered data is written there; release keeps the closer
    // from closing the stream again.
    if (std::fclose(out.release()) != 0) {
        error = system_error("cannot write", output);
        return false;
    }
    return true;
}

}  // namespace kvrpack
