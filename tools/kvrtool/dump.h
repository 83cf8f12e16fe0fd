// kvrtool dump: the object table as text, CSV or JSON.
//
// The text format has a header line (starting with '#') and one line per object, in tile and
// slot order, in fixed columns:
//
//   tile number, "tile name", slot, yes|no (in use), type number, "type name", x, y, orientation
//
// Names are always in double quotes (no name holds one), so that a name with blanks reads as
// one field; a type the editor's list does not name (above 72) is its number alone. With
// every slot listed, each tile also has a count line before its slots: tile number,
// "tile name", the word count and the tile's object count byte.
#pragma once

#include <string>
#include <string_view>

#include "editor/data/object_table.h"

namespace kvr::tool {

enum class DumpFormat { Text, Csv, Json };

// "text", "csv" or "json".
bool parse_dump_format(std::string_view word, DumpFormat& format);

// Every object in use, or with `all_slots` every slot and every tile's count byte.
std::string dump_table(const ObjectTable& table, DumpFormat format, bool all_slots);

// Pieces of the text format that diff prints too (no line end).
std::string text_header();
std::string text_record(int tile, int slot, const ObjectRecord& record);
std::string text_count_record(int tile, int count);

// The layout the text writer uses, for the reader's quick path: the length of every
// record line and the fixed text before the slot field of each tile.
struct TextColumns {
    std::size_t record_length = 0;  // without the line end
    std::size_t tile_field = 0;     // tile number and quoted, padded name, with the blank after it
    std::size_t slot_field = 6;     // right-aligned slot (or "count") and a blank
    std::size_t use_field = 4;      // "yes " or "no  "
    std::size_t type_field = 0;     // type number, quoted padded name (or blanks) and a blank
};
const TextColumns& text_columns();
// The text before the slot field for `tile`, e.g. " 0 \"Field8\"   ".
std::string_view text_tile_field(int tile);
// The type field for `type` 0..255, e.g. " 17 \"Flak\"               ".
std::string_view text_type_field(int type);

}  // namespace kvr::tool
