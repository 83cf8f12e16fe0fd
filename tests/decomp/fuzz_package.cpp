// Fuzz target of the package reader: any bytes as a package, unpacked into memory. The
// first byte picks how: bit 0 repairs the directory CRC and key check (so mutated entries
// get past them), bit 1 plants a file for change entries, bit 2 stops after a few progress
// calls, bit 3 answers disk requests, bit 4 only verifies. The destination always holds a
// link, "dest/link". Whatever the input: nothing is written outside the destination or
// below the link, no file is written twice (as Windows compares names), no folder is left
// empty, no two entries that were let through share stored bytes, after a whole run every
// file is there, no handle stays open, and memory stays bounded.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "decomp32/decomp32_api.h"
#include "decomp32/package_format.h"
#include "decomp32/package_reader.h"
#include "package_test_support.h"

namespace {

struct FuzzHooks {
    int calls = 0;
    int stop_after = -1;
};

bool on_progress(void* ctx, int percent) {
    auto* h = static_cast<FuzzHooks*>(ctx);
    if (percent < 0 || percent > 100) __builtin_trap();
    ++h->calls;
    // A disk that never comes must not keep the reader asking forever.
    return h->stop_after < 0 ? h->calls < 10000 : h->calls < h->stop_after;
}

void on_disk(void*, unsigned disk) {
    if (disk > 255) __builtin_trap();
}

// Stored ranges of the entries the reader let through never overlap.
void check_ranges(decomp::PackageReader& reader) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    for (std::uint32_t i = 0; i < reader.header.entry_count; ++i) {
        decomp::PackageEntry e;
        if (decomp::package_entry(reader, i, e)) __builtin_trap();
        if (e.data_end > e.data_start) ranges.emplace_back(e.data_start, e.data_end);
    }
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i - 1].second > ranges[i].first) __builtin_trap();
}

// After a whole run every plain entry's file is there with its size: no later entry (a
// change's work files, say) took it away.
void check_all_there(decomp::PackageReader& reader, const pkgtest::MemoryFs& fs) {
    for (std::uint32_t i = 0; i < reader.header.entry_count; ++i) {
        decomp::PackageEntry e;
        if (decomp::package_entry(reader, i, e)) __builtin_trap();
        if (e.kind != decomp::kKindPlain) continue;
        std::string path = std::string("dest/") + e.name;
        std::replace(path.begin(), path.end(), '\\', '/');
        const auto file = fs.files.find(path);
        if (file == fs.files.end() || file->second.size() != e.size) __builtin_trap();
    }
}

// Every path written below the destination is written once, letter case aside (the change's
// work file excepted), and every folder there holds a file.
void check_destination(const pkgtest::MemoryFs& fs) {
    std::map<std::string, int> written;
    for (const auto& [path, count] : fs.create_count) {
        std::string key;
        for (char c : path) key += char(std::toupper(static_cast<unsigned char>(c)));
        if (key.size() >= 10 && key.compare(key.size() - 10, 10, "/PATCH.TMP") == 0) continue;
        written[key] += count;
    }
    for (const auto& [key, count] : written)
        if (count > 1) __builtin_trap();
    for (const std::string& dir : fs.dirs) {
        if (dir == "dest") continue;
        const std::string below = dir + "/";
        const auto file = fs.files.lower_bound(below);
        if (file == fs.files.end() || file->first.compare(0, below.size(), below) != 0) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const std::uint8_t mode = data[0];
    pkgtest::Bytes package(data + 1, data + size);
    if ((mode & 1) && package.size() >= decomp::kHeaderSize) {
        // Made once: the key schedule would cost more than most inputs.
        static const decomp::Blowfish bf = [] {
            decomp::Blowfish b;
            decomp::derive_blowfish(decomp::kPackageKey, b);
            return b;
        }();
        static const std::uint16_t check = decomp::key_check_value(bf);
        package[31] = std::uint8_t(check);
        package[32] = std::uint8_t(check >> 8);
        pkgtest::edit_directory(package, [](std::uint8_t*, std::uint8_t*) {}, bf);
    }

    pkgtest::MemoryFs fs;
    fs.files["pkg"] = package;
    fs.dirs.insert("dest");
    fs.links.insert("dest/link");
    fs.write_limit = 8u << 20;
    if (mode & 2) fs.files["dest/a"] = pkgtest::Bytes(100, 'a');
    FuzzHooks state;
    if (mode & 4) state.stop_after = 1 + (mode >> 5);
    decomp::ExtractHooks hooks;
    hooks.ctx = &state;
    hooks.progress = on_progress;
    hooks.need_disk = (mode & 8) ? on_disk : nullptr;

    const decomp::FileOps ops = fs.ops();
    decomp::PackageReader reader;
    const char* err = decomp::package_open(reader, ops, hooks, "pkg", decomp::kPackageKey);
    if (!err) check_ranges(reader);
    if (!err)
        err = decomp::package_extract_all(reader, "dest",
                                          (mode & 16) ? decomp::UnpackMode::kVerify : decomp::UnpackMode::kWrite);
    if (err && std::strlen(err) >= sizeof reader.message) __builtin_trap();
    if (!err && !(mode & 16)) check_all_there(reader, fs);
    decomp::package_close(reader);

    for (const std::string& path : fs.created)
        if (path.rfind("dest/", 0) != 0 || path.rfind("dest/link", 0) == 0) __builtin_trap();
    for (const std::string& dir : fs.dirs)
        if (dir.rfind("dest/link", 0) == 0) __builtin_trap();
    check_destination(fs);
    if (fs.open_handles != 0) __builtin_trap();
    return 0;
}
