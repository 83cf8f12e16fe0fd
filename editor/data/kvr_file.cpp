/*
 * Converts between the file's bytes and the ObjectTable. parse_file_image reads every tile's count
 * byte and all 64 entries. The two builders write into a zeroed image: one packs the in-use slots,
 * the other keeps each slot in its own entry. entry_offset and write_entry hold the layout that
 * all three share. The write block helpers split the image into the ranges the Save command
 * writes.
 */
#include "editor/data/kvr_file.h"

#include <cstring>

namespace kvr {

namespace {

// Tile t's block starts at t * 5140, and its entries follow the 20-byte header at 80 bytes each.
// Tile 1, slot 2 is at 5140 + 20 + 160 = 5320. Slot 63 ends at 20 + 64 * 80 = 5140, the end of the
// block.
std::size_t entry_offset(int tile, int slot) {
    return static_cast<std::size_t>(tile) * kTileBlockSize + kTileHeaderSize +
           static_cast<std::size_t>(slot) * kEntrySize;
}

// Only the four value bytes are written. The rest of the entry keeps the zeros the builders clear
// it to, and in_use has no byte of its own.
void write_entry(const ObjectRecord& r, std::uint8_t* e) {
    e[kTypeOffset] = r.type;
    e[kOrientationOffset] = r.orientation;
    e[kXOffset] = r.x;
    e[kYOffset] = r.y;
}

}  // namespace

bool parse_file_image(const std::uint8_t* data, std::size_t size, ObjectTable& out, std::string& reason) {
    if (data == nullptr || size < kFileSize) {
        reason = "the file holds " + std::to_string(data ? size : 0) + " bytes; a KVR_ZPL.DAT file holds " +
                 std::to_string(kFileSize);
        return false;
    }
    // Built aside and assigned at the end, so a caller's table is never half-filled.
    ObjectTable table;
    for (int t = 0; t < kTileCount; ++t) {
        TileRecord& tile = table.tile(t);
        tile.object_count = data[static_cast<std::size_t>(t) * kTileBlockSize + kCountOffset];
        for (int k = 0; k < kSlotCount; ++k) {
            const std::uint8_t* e = data + entry_offset(t, k);
            ObjectRecord& r = tile.object(k);
            r.type = e[kTypeOffset];
            r.orientation = e[kOrientationOffset];
            r.x = e[kXOffset];
            r.y = e[kYOffset];
            // The file has no in-use flag. A slot counts as in use when any of its four values is
            // nonzero, so an all-zero entry reads back as a free slot.
            r.in_use = (r.type | r.orientation | r.x | r.y) != 0;
        }
    }
    out = table;
    return true;
}

void build_save_image(const ObjectTable& table, std::uint8_t* image) {
    std::memset(image, 0, kFileSize);
    for (int t = 0; t < kTileCount; ++t) {
        const TileRecord& tile = table.tile(t);
        // n is the next packed entry. With slots 3 and 10 in use, they go to entries 0 and 1 and
        // the count byte becomes 2.
        int n = 0;
        for (int k = 0; k < kSlotCount; ++k) {
            const ObjectRecord& r = tile.object(k);
            if (!r.in_use) continue;
            write_entry(r, image + entry_offset(t, n));
            ++n;
        }
        image[static_cast<std::size_t>(t) * kTileBlockSize + kCountOffset] = static_cast<std::uint8_t>(n);
    }
}

std::vector<std::uint8_t> build_save_image(const ObjectTable& table) {
    std::vector<std::uint8_t> image(kFileSize);
    build_save_image(table, image.data());
    return image;
}

void build_slot_image(const ObjectTable& table, std::uint8_t* image) {
    std::memset(image, 0, kFileSize);
    for (int t = 0; t < kTileCount; ++t) {
        const TileRecord& tile = table.tile(t);
        image[static_cast<std::size_t>(t) * kTileBlockSize + kCountOffset] = tile.object_count;
        for (int k = 0; k < kSlotCount; ++k) {
            const ObjectRecord& r = tile.objects[static_cast<std::size_t>(k)];
            if (!r.in_use) continue;
            write_entry(r, image + entry_offset(t, k));
        }
    }
}

std::vector<std::uint8_t> build_slot_image(const ObjectTable& table) {
    std::vector<std::uint8_t> image(kFileSize);
    build_slot_image(table, image.data());
    return image;
}

std::size_t write_block_offset(int block) {
    if (block < 0 || block >= kWriteBlockCount) index_out_of_range("write block", block, kWriteBlockCount);
    return static_cast<std::size_t>(block) * kTilesPerWriteBlock * kTileBlockSize;
}

std::size_t write_block_size(int block) {
    if (block < 0 || block >= kWriteBlockCount) index_out_of_range("write block", block, kWriteBlockCount);
    const int first = block * kTilesPerWriteBlock;
    // The last block stops at the table's end. Block 9 starts at tile 54 and holds 59 - 54 = 5
    // tiles, 25,700 bytes, at offset 9 * 6 * 5140 = 277,560.
    const int last = first + kTilesPerWriteBlock < kTileCount ? first + kTilesPerWriteBlock : kTileCount;
    return static_cast<std::size_t>(last - first) * kTileBlockSize;
}

}  // namespace kvr
