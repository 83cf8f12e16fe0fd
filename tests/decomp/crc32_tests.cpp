// CRC-32 (zip/zlib flavour): published check values, chaining, and zlib as an oracle.
#include "decomp32/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#ifdef KVR_CODEC_ORACLES
#include <zlib.h>
#endif

namespace {

// A starting value of 0 gives the sum of the text alone, as with zlib's crc32.
std::uint32_t crc_of(const char* text) {
    return decomp::crc32_update(0, reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}

TEST(Crc32, PublishedCheckValues) {
    EXPECT_EQ(crc_of("123456789"), 0xCBF43926u);
    // The portable table way must reach the same check value as the main entry point.
    EXPECT_EQ(decomp::crc32_update_portable(0, reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u);
    EXPECT_EQ(crc_of("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    EXPECT_EQ(crc_of("a"), 0xE8B7BE43u);
    // With nothing fed, the start value 0 comes back unchanged.
    EXPECT_EQ(crc_of(""), 0u);
    const std::uint8_t zeros[4] = {};
    // Four zero bytes give a non-zero sum, because the register starts inverted and the result is
    // inverted again.
    EXPECT_EQ(decomp::crc32_update(0, zeros, 4), 0x2144DF1Cu);
}

TEST(Crc32, FeedingInPiecesGivesTheSameSum) {
    std::vector<std::uint8_t> data(5000);
    std::mt19937 rng(7);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    const std::uint32_t whole = decomp::crc32_update(0, data.data(), data.size());
    // Splits at 0 and at the full length leave one piece empty, so an empty update must pass its
    // start value through.
    for (std::size_t split : {std::size_t{0}, std::size_t{1}, std::size_t{17}, std::size_t{4096}, data.size()}) {
        std::uint32_t crc = decomp::crc32_update(0, data.data(), split);
        crc = decomp::crc32_update(crc, data.data() + split, data.size() - split);
        EXPECT_EQ(crc, whole) << "split at " << split;
    }
    // Every single-bit change must show.
    data[2500] ^= 0x10;
    // A single flipped bit always changes a CRC, wherever it lies.
    EXPECT_NE(decomp::crc32_update(0, data.data(), data.size()), whole);
}

// The table way and the folding way (where the processor has it) must give the same sums
// for every length and alignment; the folding way takes runs of 64 bytes and more.
TEST(Crc32, BothWaysAgreeOnEveryLengthAndAlignment) {
    // The 64 spare bytes let any offset below 64 take the longest length without reading past the
    // end: 63 + 69999 < 70064.
    std::vector<std::uint8_t> data(70000 + 64);
    std::mt19937 rng(11);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    for (std::size_t len = 0; len <= 600; ++len) {
        for (std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{13}}) {
            // A random start value treats each case as the middle of a longer stream.
            const std::uint32_t start = static_cast<std::uint32_t>(rng());
            ASSERT_EQ(decomp::crc32_update(start, data.data() + offset, len),
                      decomp::crc32_update_portable(start, data.data() + offset, len))
                << "length " << len << " offset " << offset;
        }
    }
    for (int round = 0; round < 200; ++round) {
        const std::size_t offset = rng() % 64, len = rng() % 70000;
        ASSERT_EQ(decomp::crc32_update(0, data.data() + offset, len),
                  decomp::crc32_update_portable(0, data.data() + offset, len))
            << "length " << len << " offset " << offset;
    }
}

#ifdef KVR_CODEC_ORACLES
// Random lengths (short, around the folding's 64-byte steps, long), random alignments and
// running values, for both ways.
TEST(Crc32, AgreesWithZlibOnRandomLengthsAndAlignments) {
    std::vector<std::uint8_t> data((1 << 20) + 64);
    std::mt19937 rng(77);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    for (int round = 0; round < 3000; ++round) {
        const std::size_t offset = rng() % 64;
        std::size_t len = 0;
        switch (round % 4) {
        case 0: len = rng() % 64; break;
        // Lengths just below, at and just above each multiple of 64 up to 512: rng() % 3 - 1 acts
        // as -1, 0 or 1, e.g. 64 * 3 - 1 = 191.
        case 1: len = 64 * (1 + rng() % 8) + (rng() % 3) - 1; break;
        case 2: len = rng() % 5000; break;
        default: len = rng() % (1 << 20); break;
        }
        // Every fifth round starts from 0, the others from a random running value.
        const std::uint32_t start = round % 5 == 0 ? 0 : static_cast<std::uint32_t>(rng());
        const auto expected =
            static_cast<std::uint32_t>(::crc32(start, data.data() + offset, static_cast<uInt>(len)));
        ASSERT_EQ(decomp::crc32_update(start, data.data() + offset, len), expected)
            << "length " << len << " offset " << offset;
        ASSERT_EQ(decomp::crc32_update_portable(start, data.data() + offset, len), expected)
            << "length " << len << " offset " << offset;
    }
}

TEST(Crc32, AgreesWithZlibOnRandomData) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 50; ++round) {
        // The length may be 0.
        std::vector<std::uint8_t> data(rng() % 70000);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        const std::uint32_t start = round % 3 == 0 ? 0 : static_cast<std::uint32_t>(rng());
        const auto expected = static_cast<std::uint32_t>(::crc32(start, data.data(), static_cast<uInt>(data.size())));
        EXPECT_EQ(decomp::crc32_update(start, data.data(), data.size()), expected) << "round " << round;
    }
}
#endif

}  // namespace
