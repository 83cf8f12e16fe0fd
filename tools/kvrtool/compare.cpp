/*
 * Compares two object tables and prints the differences in the dump's text format. compare_tables
 * walks every tile, then every slot within it, and records a TableChange for each differing count
 * byte and each differing slot. format_changes turns that list into lines built from dump.h's
 * text_record and text_count_record, so a diff line reads like a dump line. saved_table runs a
 * table through build_save_image and parse_file_image, which gives the table as a Save and a
 * reload would leave it.
 */
#include "tools/kvrtool/compare.h"

#include "editor/data/kvr_file.h"
#include "tools/kvrtool/dump.h"

namespace kvr::tool {

std::vector<TableChange> compare_tables(const ObjectTable& a, const ObjectTable& b) {
    std::vector<TableChange> changes;
    // The count check comes before the slot loop, which puts a tile's Count change ahead of its
    // slot changes in the list.
    for (int t = 0; t < kTileCount; ++t) {
        const TileRecord& ta = a.tile(t);
        const TileRecord& tb = b.tile(t);
        if (ta.object_count != tb.object_count) {
            TableChange c;
            c.kind = TableChange::Kind::Count;
            c.tile = t;
            c.count_before = ta.object_count;
            c.count_after = tb.object_count;
            changes.push_back(c);
        }
        for (int k = 0; k < kSlotCount; ++k) {
            const ObjectRecord& ra = ta.object(k);
            const ObjectRecord& rb = tb.object(k);
            // Slots out of use on both sides are skipped whatever stale type or position they
            // hold, so leftovers in empty slots never show as changes.
            if (!ra.in_use && !rb.in_use) continue;
            if (ra == rb) continue;
            TableChange c;
            c.tile = t;
            c.slot = k;
            c.before = ra;
            c.after = rb;
            // Both sides out of use was skipped earlier. So if rb is out of use, ra must be in use
            // (Removed); if ra is out of use, rb must be (Added); otherwise both are in use and
            // differ (Changed).
            c.kind = !rb.in_use ? TableChange::Kind::Removed : !ra.in_use ? TableChange::Kind::Added : TableChange::Kind::Changed;
            changes.push_back(c);
        }
    }
    return changes;
}

ObjectTable saved_table(const ObjectTable& table) {
    const std::vector<std::uint8_t> image = build_save_image(table);
    ObjectTable out;
    std::string reason;
    parse_file_image(image.data(), image.size(), out, reason);  // a full-size image always parses
    return out;
}

std::string format_changes(const std::vector<TableChange>& changes) {
    std::string out = "# kvrtool diff: - removed, + added, < before and > after a change\n";
    int added = 0, removed = 0, changed = 0, counts = 0;
    for (const TableChange& c : changes) {
        switch (c.kind) {
        case TableChange::Kind::Added:
            out += "+ " + text_record(c.tile, c.slot, c.after) + "\n";
            ++added;
            break;
        case TableChange::Kind::Removed:
            out += "- " + text_record(c.tile, c.slot, c.before) + "\n";
            ++removed;
            break;
        case TableChange::Kind::Changed:
            out += "< " + text_record(c.tile, c.slot, c.before) + "\n";
            out += "> " + text_record(c.tile, c.slot, c.after) + "\n";
            ++changed;
            break;
        case TableChange::Kind::Count:
            out += "< " + text_count_record(c.tile, c.count_before) + "\n";
            out += "> " + text_count_record(c.tile, c.count_after) + "\n";
            ++counts;
            break;
        }
    }
    // The three totals are always written, zeros included, for example "# 2 added, 0 removed, 1
    // changed".
    out += "# " + std::to_string(added) + " added, " + std::to_string(removed) + " removed, " + std::to_string(changed) +
           " changed";
    // The count total appears only when some count byte changed, with "count" or "counts" to match
    // the number.
    if (counts > 0) out += ", " + std::to_string(counts) + (counts == 1 ? " object count" : " object counts") + " changed";
    return out + "\n";
}

}  // namespace kvr::tool
