// kvrtool diff: the objects added, removed and changed between two tables, per tile and slot.
#pragma once

#include <string>
#include <vector>

#include "editor/data/object_table.h"

namespace kvr::tool {

struct TableChange {
    enum class Kind { Added, Removed, Changed, Count };
    Kind kind = Kind::Changed;
    int tile = 0;
    int slot = 0;                    // not used for Count
    ObjectRecord before, after;      // Added: after only; Removed: before only
    int count_before = 0, count_after = 0;  // Count only
};

// In tile order; a tile's count change comes before its slots. Slots out of use on both
// sides are equal whatever they hold.
std::vector<TableChange> compare_tables(const ObjectTable& a, const ObjectTable& b);

// The table a Save of `table` followed by a load gives: the objects packed from slot 0,
// counts recomputed.
ObjectTable saved_table(const ObjectTable& table);

// The changes in the text format: "- " removed, "+ " added, "< " and "> " before and after
// a change, each followed by its text-format line; a header line and a closing summary.
std::string format_changes(const std::vector<TableChange>& changes);

}  // namespace kvr::tool
