/*
 * Checks a raw KVR_ZPL.DAT image against what the editor would write, and returns one sentence per
 * problem. check_file_image first parses the whole image with parse_file_image; if that fails, its
 * reason is the only problem. Otherwise check_tile gets each tile's parsed record and its raw
 * block, which starts at tile index times kTileBlockSize. check_tile compares the count with the
 * slots in use, checks types, finds gaps below used slots and counts non-zero bytes the editor
 * does not read. Bytes past kFileSize are reported last.
 */
#include "tools/kvrtool/check.h"

#include "editor/data/kvr_file.h"
#include "editor/ui/vocabularies.h"
#include "tools/kvrtool/names.h"

namespace kvr::tool {

namespace {

// Joins slot numbers with ", ": {3, 7} gives "3, 7", and an empty list gives an empty string.
std::string slot_list(const std::vector<int>& slots) {
    std::string out;
    for (std::size_t i = 0; i < slots.size(); ++i) out += (i ? ", " : "") + std::to_string(slots[i]);
    return out;
}

// The entry bytes the editor reads. Every other byte of a slot entry counts as stray in
// check_tile.
bool used_entry_byte(std::size_t b) { return b == kTypeOffset || b == kOrientationOffset || b == kXOffset || b == kYOffset; }

void check_tile(const std::uint8_t* block, const TileRecord& tile, int t, std::vector<std::string>& problems) {
    const std::string where = "tile " + describe_tile(t) + ": ";
    int in_use = 0;
    std::vector<int> used_slots;
    for (int k = 0; k < kSlotCount; ++k)
        if (tile.object(k).in_use) {
            ++in_use;
            used_slots.push_back(k);
        }
    const int count = tile.object_count;
    // When the count is above the slot count, the mismatch and past-the-count checks are skipped,
    // and only this sentence is given.
    if (count > kSlotCount) {
        problems.push_back(where + "object count " + std::to_string(count) + " is above 64");
    } else {
        if (count != in_use)
            problems.push_back(where + "object count " + std::to_string(count) + ", but " + std::to_string(in_use) +
                               (in_use == 1 ? " object is" : " objects are") + " in use");
        std::vector<int> past;
        // A used slot at or above the count is past it. Count 2 with slots 0, 1 and 5 in use
        // reports slot 5, as well as the mismatch of 2 against 3.
        for (int k : used_slots)
            if (k >= count) past.push_back(k);
        if (!past.empty())
            problems.push_back(where + "in use past the object count " + std::to_string(count) + ": slot" +
                               (past.size() == 1 ? " " : "s ") + slot_list(past));
    }
    for (int k : used_slots) {
        const int type = tile.object(k).type;
        if (type >= kObjectTypeCount)
            problems.push_back(where + "slot " + std::to_string(k) + ": type " + std::to_string(type) +
                               " is not in the type list (0..72)");
    }
    // used_slots is ascending, so the i-th used slot differs from i exactly when a gap lies below
    // it. Slots 0, 2 and 3 in use give 2 and 3, the slots a Save moves down.
    std::vector<int> moved;
    for (std::size_t i = 0; i < used_slots.size(); ++i)
        if (used_slots[i] != static_cast<int>(i)) moved.push_back(used_slots[i]);
    if (!moved.empty())
        problems.push_back(where + "empty slots below objects in use; a Save moves slot" + (moved.size() == 1 ? " " : "s ") +
                           slot_list(moved) + " down");

    int stray = 0;
    bool in_header = false;
    std::vector<int> stray_slots;
    // The count byte is the only header byte excluded, so any other non-zero header byte marks the
    // header.
    for (std::size_t b = 0; b < kTileHeaderSize; ++b)
        if (b != kCountOffset && block[b] != 0) {
            ++stray;
            in_header = true;
        }
    for (int k = 0; k < kSlotCount; ++k) {
        // Slot entries follow the header, kEntrySize bytes each, in slot order. Stray bytes are
        // counted in every slot, whether in use or not.
        const std::uint8_t* e = block + kTileHeaderSize + static_cast<std::size_t>(k) * kEntrySize;
        bool any = false;
        for (std::size_t b = 0; b < kEntrySize; ++b)
            if (!used_entry_byte(b) && e[b] != 0) {
                ++stray;
                any = true;
            }
        if (any) stray_slots.push_back(k);
    }
    if (stray > 0) {
        std::string parts;
        if (in_header) parts = "the header";
        if (!stray_slots.empty())
            parts += std::string(in_header ? " and " : "") + "slot" + (stray_slots.size() == 1 ? " " : "s ") + slot_list(stray_slots);
        problems.push_back(where + std::to_string(stray) + " non-zero byte" + (stray == 1 ? "" : "s") +
                           " in fields the editor does not read (" + parts + "); a Save writes zeros there");
    }
}

}  // namespace

std::vector<std::string> check_file_image(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> problems;
    ObjectTable table;
    std::string reason;
    if (!parse_file_image(data, size, table, reason)) {
        problems.push_back(reason);
        return problems;
    }
    for (int t = 0; t < kTileCount; ++t) check_tile(data + static_cast<std::size_t>(t) * kTileBlockSize, table.tile(t), t, problems);
    if (size > kFileSize)
        problems.push_back(std::to_string(size - kFileSize) + " byte" + (size - kFileSize == 1 ? "" : "s") +
                           " after the " + std::to_string(kFileSize) + " of the table; the editor ignores them and a Save drops them");
    return problems;
}

}  // namespace kvr::tool
