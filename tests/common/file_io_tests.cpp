/*
 * Checks common::read_whole_file, which fills a byte vector with a whole file up to a size bound.
 * On failure it returns false, leaves the vector empty and sets a reason that names the file. The
 * cases cover sizes on both sides of 65536 bytes, a file just over the bound, a missing file, and
 * an endless stream that has no size to ask.
 */
#include "common/file_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Each test writes under the build tree's testtmp/common directory, which is made on demand;
// reusing a name overwrites the file left by an earlier run.
std::string scratch(const std::string& name) {
    const fs::path dir = fs::path(KVR_BINARY_DIR) / "testtmp" / "common";
    fs::create_directories(dir);
    return (dir / name).string();
}

void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The unnamed stream is destroyed at the end of this statement, so its bytes are flushed and
    // the file is closed before the test reads it back.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

TEST(ReadWholeFile, ReadsEveryByteOfFilesAroundTheChunkSize) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                             std::size_t{65537}, std::size_t{200000}}) {
        std::vector<std::uint8_t> bytes(size);
        // Adding i / 251 shifts the i * 7 pattern every 251 bytes, so a block that is read twice
        // or put in the wrong place does not happen to match.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        const std::string path = scratch("sized.bin");
        write(path, bytes);
        // Starts non-empty so the check proves that old contents are replaced, not appended; for
        // size 0 the result must come back empty.
        std::vector<std::uint8_t> got{1, 2, 3};
        std::string reason;
        ASSERT_TRUE(common::read_whole_file(path, 1 << 20, got, reason)) << reason;
        EXPECT_EQ(got, bytes) << size;
    }
}

TEST(ReadWholeFile, RefusesAFileOverTheBoundAndLeavesNothing) {
    const std::string path = scratch("big.bin");
    write(path, std::vector<std::uint8_t>(1001, 0xAB));
    std::vector<std::uint8_t> got{1};
    std::string reason;
    EXPECT_FALSE(common::read_whole_file(path, 1000, got, reason));
    EXPECT_TRUE(got.empty());
    EXPECT_NE(reason.find(path), std::string::npos) << reason;
    EXPECT_NE(reason.find("larger than 1000 bytes"), std::string::npos) << reason;
    // Exactly at the bound is fine.
    EXPECT_TRUE(common::read_whole_file(path, 1001, got, reason)) << reason;
    EXPECT_EQ(got.size(), 1001u);
}

TEST(ReadWholeFile, NamesTheFileAndTheCauseWhenItCannotBeOpened) {
    const std::string path = scratch("missing.bin");
    std::remove(path.c_str());
    std::vector<std::uint8_t> got{1};
    std::string reason;
    EXPECT_FALSE(common::read_whole_file(path, 100, got, reason));
    EXPECT_TRUE(got.empty());
    // The reason must begin with the path followed by ": ", and the next check requires at least
    // one character of cause after that.
    EXPECT_EQ(reason.rfind(path + ": ", 0), 0u) << reason;
    EXPECT_GT(reason.size(), path.size() + 2);
}

TEST(ReadWholeFile, ReadsAStreamThatCannotSeekUpToTheBound) {
    // A pipe has no size to ask; the bound still holds while reading.
    std::vector<std::uint8_t> got;
    std::string reason;
    // /dev/zero never ends, so this returns only if reading stops once more than 100000 bytes have
    // arrived.
    EXPECT_FALSE(common::read_whole_file("/dev/zero", 100000, got, reason));
    EXPECT_TRUE(got.empty());
    EXPECT_NE(reason.find("larger than"), std::string::npos) << reason;
}

}  // namespace
