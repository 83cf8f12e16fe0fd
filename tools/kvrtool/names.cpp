/*
 * Turns tile and type codes into the names the editor's lists show, and words back into codes.
 * Names come from the editor's vocabularies with the number prefix cut off by entry_name, and
 * lookups by name scan every code for an exact match. The parse_*_word functions try a plain
 * number first and only then a name. On failure they leave the output untouched and put a sentence
 * naming the word in `reason`.
 */
#include "tools/kvrtool/names.h"

#include "editor/data/object_table.h"
#include "editor/ui/vocabularies.h"

namespace kvr::tool {

// Example: "17 - Flak" gives "Flak". The result views `entry`'s own characters, so it lives only
// as long as that text.
std::string_view entry_name(std::string_view entry) {
    const auto dash = entry.find(" - ");
    return dash == std::string_view::npos ? entry : entry.substr(dash + 3);
}

std::string_view tile_name(int tile) { return ui::tile_name(tile); }

std::string_view type_name(int type) {
    // Codes outside the type list give an empty name, which describe_type then prints as the bare
    // number.
    if (type < 0 || type >= kObjectTypeCount) return {};
    return entry_name(ui::ObjectTypeNames[static_cast<std::size_t>(type)]);
}

// A linear scan of all kTileCount codes, matching case and all, giving an empty vector when no
// tile has exactly this name.
std::vector<int> tiles_named(std::string_view name) {
    std::vector<int> tiles;
    for (int t = 0; t < kTileCount; ++t)
        if (tile_name(t) == name) tiles.push_back(t);
    return tiles;
}

std::vector<int> types_named(std::string_view name) {
    std::vector<int> types;
    for (int t = 0; t < kObjectTypeCount; ++t)
        if (type_name(t) == name) types.push_back(t);
    return types;
}

bool parse_number(std::string_view text, int& value) {
    // Nine digits at most keeps the sum below 1,000,000,000, so it cannot overflow an int. Leading
    // zeros are accepted: "0042" reads as 42.
    if (text.empty() || text.size() > 9) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    // `value` is written only on success.
    value = v;
    return true;
}

namespace {

std::string list_of(const std::vector<int>& codes) {
    std::string out;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // Commas between codes and "and" before the last: {3, 7, 9} gives "3, 7 and 9".
        if (i > 0) out += i + 1 == codes.size() ? " and " : ", ";
        out += std::to_string(codes[i]);
    }
    return out;
}

}  // namespace

bool parse_tile_word(std::string_view word, int& tile, std::string& reason) {
    int n = 0;
    // A word made only of digits is always taken as a number and never looked up as a name.
    if (parse_number(word, n)) {
        if (n >= kTileCount) {
            reason = "tile " + std::string(word) + " is outside 0..58";
            return false;
        }
        tile = n;
        return true;
    }
    const std::vector<int> found = tiles_named(word);
    // A name is accepted only when exactly one tile has it.
    if (found.size() == 1) {
        tile = found[0];
        return true;
    }
    reason = "\"" + std::string(word) + "\" is neither a tile number nor a tile name";
    return false;
}

bool parse_type_word(std::string_view word, int limit, int& type, std::string& reason) {
    int n = 0;
    if (parse_number(word, n)) {
        if (n >= limit) {
            reason = "type " + std::string(word) + " is outside 0.." + std::to_string(limit - 1);
            return false;
        }
        type = n;
        return true;
    }
    const std::vector<int> found = types_named(word);
    if (found.size() == 1) {
        // A unique name may still stand for a type at or above `limit`, so the message gives its
        // number as well.
        if (found[0] >= limit) {
            reason = "type \"" + std::string(word) + "\" (" + std::to_string(found[0]) + ") is outside 0.." +
                     std::to_string(limit - 1);
            return false;
        }
        type = found[0];
        return true;
    }
    // An ambiguous name is refused, and every code it matches is listed so the user can pick one
    // by number.
    if (found.size() > 1) {
        reason = "the type name \"" + std::string(word) + "\" stands for " + list_of(found) + "; give the number";
        return false;
    }
    reason = "\"" + std::string(word) + "\" is neither a type number nor a type name";
    return false;
}

std::string describe_type(int type) {
    const std::string_view name = type_name(type);
    return name.empty() ? std::to_string(type) : std::to_string(type) + " \"" + std::string(name) + "\"";
}

std::string describe_tile(int tile) { return std::to_string(tile) + " \"" + std::string(tile_name(tile)) + "\""; }

}  // namespace kvr::tool
