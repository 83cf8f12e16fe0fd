// Tile and type names as kvrtool prints and reads them: the name part of the editor's list
// entries ("17 - Flak" -> "Flak"), and the words of the command line and of dump files read
// as a number or a name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvr::tool {

// The text after " - " in a list entry; the whole entry if it has none.
std::string_view entry_name(std::string_view entry);

// "Field8" for tile 0; tile must be 0..58.
std::string_view tile_name(int tile);
// "Flak" for type 17; empty for a type the editor's type list does not name (above 72).
std::string_view type_name(int type);

// The codes whose name is exactly `name` (several for "Tree", "Truck", ...).
std::vector<int> tiles_named(std::string_view name);
std::vector<int> types_named(std::string_view name);

// A whole decimal number of up to 9 digits with no sign or blanks; false for anything else.
bool parse_number(std::string_view text, int& value);

// A tile or type given on the command line as a number or a name. `limit` is one past the
// largest number allowed. On failure returns false with a sentence in `reason`.
bool parse_tile_word(std::string_view word, int& tile, std::string& reason);
bool parse_type_word(std::string_view word, int limit, int& type, std::string& reason);

// "17 "Flak"" or "200" for a type without a name; "3 "Coast1"" for a tile.
std::string describe_type(int type);
std::string describe_tile(int tile);

}  // namespace kvr::tool
