// KVR_ZPL.DAT images: how entries load, how the save packs and counts, and how short and
// long input are handled.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "editor/data/kvr_file.h"

namespace kvr {
namespace {

using Image = std::vector<std::uint8_t>;

// A full-length image of zeros: every tile's count byte is 0 and every entry is all zero, so no
// slot loads as in use.
Image zero_image() { return Image(kFileSize, 0); }

// Tiles follow one another as blocks of kTileBlockSize bytes, each a header followed by its
// entries. For example, tile 1, slot 2 gives 5140 + 20 + 2 * 80 = 5320.
std::size_t entry_offset(int tile, int slot) {
    return static_cast<std::size_t>(tile) * kTileBlockSize + kTileHeaderSize +
           static_cast<std::size_t>(slot) * kEntrySize;
}

// Writes only the four value bytes (0, 3, 4 and 8) of the given entry index and leaves every other
// byte as it was, so tests can stage entries on a zero image.
void put_entry(Image& img, int tile, int entry, std::uint8_t type, std::uint8_t orientation, std::uint8_t x,
               std::uint8_t y) {
    std::uint8_t* e = img.data() + entry_offset(tile, entry);
    e[0] = type;
    e[3] = orientation;
    e[4] = x;
    e[8] = y;
}

// Byte 16 of a tile's header holds the count. A reference is returned so tests can store counts
// that disagree with the entries.
std::uint8_t& count_byte(Image& img, int tile) { return img[static_cast<std::size_t>(tile) * kTileBlockSize + 16]; }

ObjectTable parse(const Image& img) {
    ObjectTable t;
    std::string reason;
    // A refused image is reported as a test failure with the parser's reason, but t is still
    // returned so the calling test can go on.
    EXPECT_TRUE(parse_file_image(img.data(), img.size(), t, reason)) << reason;
    return t;
}

ObjectRecord rec(std::uint8_t type, std::uint8_t orientation, std::uint8_t x, std::uint8_t y, bool in_use = true) {
    // Brace order follows ObjectRecord's members: type, orientation, x, y, in_use.
    return {type, orientation, x, y, in_use};
}

// The bytes of an entry that the file layout leaves unused.
std::vector<int> skipped_entry_bytes() {
    // Every byte of the 80 except 0, 3, 4 and 8, which hold type, orientation, x and y: 5 bytes
    // here plus 71 from the loop.
    std::vector<int> v = {1, 2, 5, 6, 7};
    for (int b = 9; b < 80; ++b) v.push_back(b);
    return v;
}

TEST(KvrFileLayout, SizesAndOffsets) {
    EXPECT_EQ(kFileSize, 303260u);
    EXPECT_EQ(kTileBlockSize, 20u + 64u * 80u);
    // 58 * 5140 = 298120; adding 20 and 63 * 80 gives 303180. The last entry therefore ends
    // exactly at kFileSize, so the 59 tiles fill the file with nothing left over.
    EXPECT_EQ(entry_offset(58, 63), 58u * 5140u + 20u + 63u * 80u);
    EXPECT_EQ(entry_offset(58, 63) + kEntrySize, kFileSize);
}

TEST(KvrFileLoad, AllZeroFileHasNoObjectAndSavesAsZeros) {
    const Image img = zero_image();
    ObjectTable t = parse(img);
    for (int tile = 0; tile < kTileCount; ++tile) {
        EXPECT_EQ(t.tile(tile).object_count, 0);
        // ASSERT stops at the first bad slot instead of flooding the log with up to 59 * 64 = 3776
        // failures.
        for (int k = 0; k < kSlotCount; ++k) ASSERT_FALSE(t.object(tile, k).in_use) << tile << "/" << k;
    }
    // The save must also write zero counts, not merely leave the count bytes alone.
    EXPECT_EQ(build_save_image(t), img);
}

TEST(KvrFileLoad, SkippedBytesAloneLeaveAnEntryNotInUse) {
    for (int b : skipped_entry_bytes()) {
        Image img = zero_image();
        // One skipped byte is set at a time, so each run checks whether that byte alone can mark
        // the entry in use or leak into a value.
        img[entry_offset(7, 12) + static_cast<std::size_t>(b)] = 0xA5;
        const ObjectTable t = parse(img);
        EXPECT_FALSE(t.object(7, 12).in_use) << "byte " << b;
        EXPECT_EQ(t.object(7, 12), ObjectRecord{}) << "byte " << b;
    }
    // Nor do the skipped header bytes reach the table.
    Image img = zero_image();
    // Header bytes other than 16 at tile 3; comparing against a default table shows none of these
    // reaches any count or record.
    for (int b : {0, 5, 15, 17, 18, 19}) img[3 * kTileBlockSize + static_cast<std::size_t>(b)] = 0xFF;
    EXPECT_EQ(parse(img), ObjectTable{});
}

TEST(KvrFileLoad, AnyOneOfTheFourValuesMakesAnObject) {
    struct Case {
        const char* field;
        std::size_t offset;
        ObjectRecord expected;
    };
    const Case cases[] = {
        {"type", 0, rec(9, 0, 0, 0)},
        {"orientation", 3, rec(0, 9, 0, 0)},
        {"x", 4, rec(0, 0, 9, 0)},
        {"y", 8, rec(0, 0, 0, 9)},
    };
    for (const Case& c : cases) {
        Image img = zero_image();
        // A single nonzero byte at the field's offset must both fill that field and set in_use.
        // Slots 32 and 34 show the byte is not read into a neighbouring entry.
        img[entry_offset(20, 33) + c.offset] = 9;
        const ObjectTable t = parse(img);
        EXPECT_EQ(t.object(20, 33), c.expected) << c.field;
        EXPECT_FALSE(t.object(20, 32).in_use);
        EXPECT_FALSE(t.object(20, 34).in_use);
    }
}

// Loading places entry k in slot k for all 64 entries and stores the count byte unchanged. It
// neither trusts nor corrects the count.
TEST(KvrFileLoad, ReadsEveryEntryIntoItsOwnSlotWhateverTheCount) {
    Image img = zero_image();
    put_entry(img, 0, 0, 72, 255, 1, 254);
    put_entry(img, 58, 63, 200, 128, 255, 0);  // a type beyond the type list is kept as it is
    put_entry(img, 31, 50, 5, 6, 7, 8);
    count_byte(img, 31) = 7;  // disagrees with the single entry the tile holds
    const ObjectTable t = parse(img);
    EXPECT_EQ(t.object(0, 0), rec(72, 255, 1, 254));
    EXPECT_EQ(t.object(58, 63), rec(200, 128, 255, 0));
    EXPECT_EQ(t.object(31, 50), rec(5, 6, 7, 8));
    EXPECT_EQ(t.tile(31).object_count, 7);
    // Tile 0 holds an object in slot 0 but keeps count 0, because load does not derive counts from
    // entries.
    EXPECT_EQ(t.tile(0).object_count, 0);

    // The save writes the recomputed count and moves the entry down to entry 0; the table
    // keeps the count it was loaded with.
    const Image saved = build_save_image(t);
    EXPECT_EQ(t.tile(31).object_count, 7);
    EXPECT_EQ(saved[31 * kTileBlockSize + 16], 1);
    EXPECT_EQ(saved[entry_offset(31, 0)], 5);
    // The entry's old position comes out zero, so the save clears entries past the count rather
    // than leaving stale bytes.
    EXPECT_EQ(saved[entry_offset(31, 50)], 0);
}

TEST(KvrFileSave, SlotsThreeAndTenBecomeEntriesZeroAndOne) {
    ObjectTable t;
    t.object(4, 3) = rec(17, 64, 100, 120);
    t.object(4, 10) = rec(32, 192, 30, 40);
    const Image img = build_save_image(t);
    EXPECT_EQ(t.tile(4).object_count, 0);  // counted in the image only

    // The expected image is built byte by byte, independently of build_save_image: in-use slots
    // are packed from entry 0 in slot order.
    Image expected = zero_image();
    count_byte(expected, 4) = 2;
    put_entry(expected, 4, 0, 17, 64, 100, 120);
    put_entry(expected, 4, 1, 32, 192, 30, 40);
    EXPECT_EQ(img, expected);
}

TEST(KvrFileSave, SlotsOneFiveAndSixtyThreeReadBackAsZeroOneTwo) {
    ObjectTable t;
    t.object(12, 1) = rec(1, 2, 3, 4);
    t.object(12, 5) = rec(5, 6, 7, 8);
    t.object(12, 63) = rec(9, 10, 11, 12);
    const Image img = build_save_image(t);
    // Slots 1, 5 and 63 are in use, so the count byte is 3.
    EXPECT_EQ(img[12 * kTileBlockSize + 16], 3);

    const ObjectTable back = parse(img);
    EXPECT_EQ(back.object(12, 0), rec(1, 2, 3, 4));
    EXPECT_EQ(back.object(12, 1), rec(5, 6, 7, 8));
    EXPECT_EQ(back.object(12, 2), rec(9, 10, 11, 12));
    for (int k = 3; k < kSlotCount; ++k) EXPECT_FALSE(back.object(12, k).in_use) << k;
    // The loaded count comes from the byte the save wrote.
    EXPECT_EQ(back.tile(12).object_count, 3);
}

TEST(KvrFileSave, OnlyTheInUseFlagDecidesWhatIsWritten) {
    ObjectTable t;
    t.object(0, 0) = rec(40, 50, 60, 70, false);  // cleared in-use box: dropped, values and all
    t.object(0, 2) = rec(0, 0, 0, 0, true);       // marked in use with nothing set: counted, all zeros
    t.object(0, 5) = rec(8, 9, 10, 11, true);
    const Image img = build_save_image(t);
    EXPECT_EQ(t.tile(0).object_count, 0);
    // img[16] is tile 0's count byte. Slots 2 and 5 are in use, giving 2; slot 0 is not counted,
    // even with nonzero values.
    EXPECT_EQ(img[16], 2);
    Image expected = zero_image();
    count_byte(expected, 0) = 2;
    put_entry(expected, 0, 1, 8, 9, 10, 11);  // entry 0 is the all-zero object
    EXPECT_EQ(img, expected);

    const ObjectTable back = parse(img);
    EXPECT_FALSE(back.object(0, 0).in_use);  // the all-zero object reads back as not in use
    EXPECT_EQ(back.object(0, 1), rec(8, 9, 10, 11));
    // The count byte stays 2 after loading, although only one slot reads back as in use.
    EXPECT_EQ(back.tile(0).object_count, 2);
}

TEST(KvrFileSave, FullTileCountsSixtyFour) {
    ObjectTable t;
    // Types run from 1 to 64, so no entry is all zero and every slot reads back in use.
    for (int k = 0; k < kSlotCount; ++k) t.object(58, k) = rec(static_cast<std::uint8_t>(k + 1), 1, 2, 3);
    const Image img = build_save_image(t);
    EXPECT_EQ(img[58 * kTileBlockSize + 16], 64);
    ObjectTable expected = t;
    // A full tile has no gaps to close, so the reloaded table differs from t only in the count the
    // save computed.
    expected.tile(58).object_count = 64;
    EXPECT_EQ(parse(img), expected);
}

TEST(KvrFileSave, CountsGoIntoTheImageAndTheTableIsLeftAsItWas) {
    for (unsigned seed : {21u, 22u}) {
        // Counts that disagree with the objects, as a loaded file may hold them.
        ObjectTable t;
        std::mt19937 gen(seed);
        for (int tile = 0; tile < kTileCount; ++tile) {
            // Random counts from 0 to 255 stand for headers that do not match their tiles.
            t.tile(tile).object_count = static_cast<std::uint8_t>(gen());
            for (int k = 0; k < kSlotCount; ++k)
                if (gen() % 3 == 0) t.object(tile, k) = rec(static_cast<std::uint8_t>(gen()), 1, 2, 3, gen() % 4 != 0);
        }
        const ObjectTable before = t;
        const Image img = build_save_image(t);
        // build_save_image reads the table and leaves it as it was, counts included.
        EXPECT_EQ(t, before) << "seed " << seed;
        for (int tile = 0; tile < kTileCount; ++tile) {
            int in_use = 0;
            for (int k = 0; k < kSlotCount; ++k) in_use += t.object(tile, k).in_use;
            // The written count is the number of in-use slots, between 0 and 64, whatever count
            // the table held.
            ASSERT_EQ(img[static_cast<std::size_t>(tile) * kTileBlockSize + 16], in_use) << tile;
        }
    }
}

TEST(KvrFileSave, SkippedBytesComeOutZero) {
    std::mt19937 gen(7);
    Image noisy(kFileSize);
    for (auto& b : noisy) b = static_cast<std::uint8_t>(gen());
    // Parsing accepts any content of full length, so random header and skipped bytes still load.
    ObjectTable t = parse(noisy);
    const Image img = build_save_image(t);
    for (int tile = 0; tile < kTileCount; ++tile) {
        const std::size_t base = static_cast<std::size_t>(tile) * kTileBlockSize;
        // Header bytes other than the count, and every skipped entry byte, are written as zero
        // whatever the loaded image held there.
        for (std::size_t b : {0u, 7u, 15u, 17u, 18u, 19u}) ASSERT_EQ(img[base + b], 0) << tile;
        for (int k = 0; k < kSlotCount; ++k)
            for (int b : skipped_entry_bytes()) ASSERT_EQ(img[entry_offset(tile, k) + static_cast<std::size_t>(b)], 0);
    }
}

// A table like one a user edits: random values, random in-use flags, some all-zero objects.
ObjectTable random_table(unsigned seed) {
    std::mt19937 gen(seed);
    ObjectTable t;
    for (int tile = 0; tile < kTileCount; ++tile) {
        t.tile(tile).object_count = static_cast<std::uint8_t>(gen());
        for (int k = 0; k < kSlotCount; ++k) {
            ObjectRecord& r = t.object(tile, k);
            // About four slots in five get random values, and about two in three of those are in
            // use. A random record can be all zero while in use, which packed() must handle.
            if (gen() % 5 != 0) {
                r = rec(static_cast<std::uint8_t>(gen()), static_cast<std::uint8_t>(gen()),
                        static_cast<std::uint8_t>(gen()), static_cast<std::uint8_t>(gen()), gen() % 3 != 0);
            }
        }
    }
    return t;
}

// What a save followed by a load must give: each tile's in-use objects in slot order from
// slot 0, all-zero ones included as slots that are not in use.
ObjectTable packed(const ObjectTable& t) {
    ObjectTable out;
    for (int tile = 0; tile < kTileCount; ++tile) {
        int n = 0;
        for (int k = 0; k < kSlotCount; ++k) {
            ObjectRecord r = t.object(tile, k);
            if (!r.in_use) continue;
            // An entry saved with all four values zero reads back as not in use. For example,
            // rec(0, 0, 0, 0, true) in slot 2 lands in slot n with in_use false.
            r.in_use = (r.type | r.orientation | r.x | r.y) != 0;
            out.object(tile, n++) = r;
        }
        // n counts every in-use slot, all-zero ones included, matching the count byte the save
        // writes.
        out.tile(tile).object_count = static_cast<std::uint8_t>(n);
    }
    return out;
}

TEST(KvrFileRoundTrip, SaveThenLoadGivesThePackedTable) {
    for (unsigned seed : {1u, 2u, 3u}) {
        ObjectTable t = random_table(seed);
        const ObjectTable expected = packed(t);
        const Image first = build_save_image(t);
        ObjectTable back = parse(first);
        EXPECT_EQ(back, expected) << "seed " << seed;
        // A second save of the loaded table changes nothing but dropping all-zero objects
        // from the counts; a third is stable.
        const Image second = build_save_image(back);
        ObjectTable again = parse(second);
        // The second image already drops the all-zero entries, so saving its reload must reproduce
        // it byte for byte.
        EXPECT_EQ(build_save_image(again), second) << "seed " << seed;
    }
}

TEST(KvrFileRoundTrip, PackedFileWithZeroSkippedBytesIsReproducedExactly) {
    std::mt19937 gen(11);
    Image img = zero_image();
    for (int tile = 0; tile < kTileCount; ++tile) {
        // From 0 to 64 entries per tile, both ends included.
        const int n = static_cast<int>(gen() % 65);
        count_byte(img, tile) = static_cast<std::uint8_t>(n);
        for (int k = 0; k < n; ++k) {
            // Never all four zero: such an entry would read back as no object.
            put_entry(img, tile, k, static_cast<std::uint8_t>(1 + gen() % 72), static_cast<std::uint8_t>(gen()),
                      static_cast<std::uint8_t>(gen()), static_cast<std::uint8_t>(gen()));
        }
    }
    ObjectTable t = parse(img);
    // The image is packed from entry 0, each count matches its entries, and skipped bytes are
    // zero. The save can therefore reproduce it exactly.
    EXPECT_EQ(build_save_image(t), img);
}

TEST(KvrFileLoad, ShortInputIsRefusedAndTheTableKept) {
    ObjectTable source = random_table(5);
    const Image img = build_save_image(source);
    const ObjectTable before = random_table(6);  // what the caller holds
    // Sizes of 0 bytes, 1 byte, one tile block, and one byte short of the file.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, kTileBlockSize, kFileSize - 1}) {
        ObjectTable t = before;
        std::string reason;
        EXPECT_FALSE(parse_file_image(img.data(), size, t, reason)) << size;
        EXPECT_NE(reason.find(std::to_string(size)), std::string::npos) << reason;
        // The reason names both the size given and the 303260 bytes required.
        EXPECT_NE(reason.find("303260"), std::string::npos) << reason;
        // On refusal the caller's table is left untouched, not half filled.
        EXPECT_EQ(t, before) << size;
    }
    ObjectTable t = before;
    std::string reason;
    // A null pointer is refused even when the size given is the full file size.
    EXPECT_FALSE(parse_file_image(nullptr, kFileSize, t, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(t, before);
}

TEST(KvrFileLoad, LongerInputIsReadUpToTheFileSize) {
    ObjectTable t = random_table(9);
    Image img = build_save_image(t);
    const ObjectTable expected = parse(img);
    // 5000 trailing bytes of 0xEE must not change what is loaded.
    img.resize(kFileSize + 5000, 0xEE);  // whatever follows is ignored
    EXPECT_EQ(parse(img), expected);
}

TEST(KvrFileSave, WriteBlocksCoverTheFileSixTilesAtATime) {
    std::size_t total = 0;
    for (int b = 0; b < kWriteBlockCount; ++b) {
        EXPECT_EQ(write_block_offset(b), total) << b;
        // Nine blocks of six tiles (6 * 5140 = 30840) and a last block of five (25700), which
        // covers 9 * 6 + 5 = 59 tiles.
        EXPECT_EQ(write_block_size(b), b < 9 ? 30840u : 25700u) << b;
        total += write_block_size(b);
    }
    EXPECT_EQ(total, kFileSize);
    for (int tile = 0; tile < kTileCount; ++tile) {
        // For example, tile 55 falls in block 9 at 1 * 5140 bytes into it. Every tile lies inside
        // the block that contains it.
        const int block = tile / kTilesPerWriteBlock;
        const std::size_t in_block = static_cast<std::size_t>(tile % kTilesPerWriteBlock) * kTileBlockSize;
        EXPECT_EQ(write_block_offset(block) + in_block, static_cast<std::size_t>(tile) * kTileBlockSize);
        EXPECT_LT(in_block, write_block_size(block));
    }
}

}  // namespace
}  // namespace kvr
