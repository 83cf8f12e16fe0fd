// Native kvrtool tests: folders of their own, files, the tool run in-process, and data
// files made for the purpose.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "editor/data/kvr_file.h"
#include "tools/kvrtool/commands.h"

namespace kvr::test {

namespace fs = std::filesystem;

// A fresh, empty folder for the running test under the build's test folder.
inline fs::path test_folder() {
    // The folder is named after the suite and the test, so each test has its own folder. KVR_TMP,
    // when set, replaces the build's testtmp folder as the base.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const char* base = std::getenv("KVR_TMP");
    fs::path folder = fs::path(base ? base : KVR_BINARY_DIR "/testtmp") / "kvrtool" /
                      (std::string(info->test_suite_name()) + "_" + info->name());
    // Removing and then recreating the folder makes it empty on every run, even when an earlier
    // run left files in it.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Returns an empty vector, with no error, when the file cannot be opened.
inline std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string read_text(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

inline void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A fatal assertion in a void helper returns only from this helper; the caller carries on
    // unless it checks HasFatalFailure.
    ASSERT_TRUE(out.good()) << path;
}

inline void write_text(const fs::path& path, const std::string& text) {
    write_bytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the tool in-process through run_kvrtool with string streams in place of standard output and
// error. status takes the command's return value.
inline RunResult kvrtool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    RunResult r;
    r.status = tool::run_kvrtool(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

inline ObjectTable load(const std::vector<std::uint8_t>& image) {
    ObjectTable table;
    std::string reason;
    // On a parse failure the test is marked failed, and whatever the table then holds is returned.
    EXPECT_TRUE(parse_file_image(image.data(), image.size(), table, reason)) << reason;
    return table;
}

// Tile blocks of kTileBlockSize lie back to back, each a header followed by entries of kEntrySize.
// For tile 2, slot 3 this gives 2*kTileBlockSize + kTileHeaderSize + 3*kEntrySize.
inline std::size_t entry_at(int tile, int slot) {
    return static_cast<std::size_t>(tile) * kTileBlockSize + kTileHeaderSize + static_cast<std::size_t>(slot) * kEntrySize;
}

inline std::size_t count_at(int tile) { return static_cast<std::size_t>(tile) * kTileBlockSize + kCountOffset; }

// Writes the four fields of one entry, each cut to 8 bits. The tile's count byte at count_at is
// left unchanged.
inline void put_object(std::vector<std::uint8_t>& image, int tile, int slot, int type, int orientation, int x, int y) {
    std::uint8_t* e = image.data() + entry_at(tile, slot);
    e[kTypeOffset] = static_cast<std::uint8_t>(type);
    e[kOrientationOffset] = static_cast<std::uint8_t>(orientation);
    e[kXOffset] = static_cast<std::uint8_t>(x);
    e[kYOffset] = static_cast<std::uint8_t>(y);
}

// Counts lines that begin with `prefix`; an empty prefix matches every line.
inline std::size_t count_lines(const std::string& text, const std::string& prefix) {
    std::size_t n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

}  // namespace kvr::test
