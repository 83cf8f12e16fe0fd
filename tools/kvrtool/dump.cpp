/*
 * Writes an object table as fixed-column text, CSV or JSON. For the text format, a function-local
 * static TextPieces builds every tile, slot, type and number field once, so each record line is a
 * few copies of ready strings. The same object publishes the column widths and the per-tile and
 * per-type fields that the dump reader uses to recognise lines written exactly this way.
 * text_record and text_count_record expose single lines for diff. CSV and JSON are assembled field
 * by field, with quoting or escaping as each format needs.
 */
#include "tools/kvrtool/dump.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "tools/kvrtool/names.h"

namespace kvr::tool {

namespace {

// Text wider than `width` is returned whole, never cut, so a long value pushes later columns to
// the right.
std::string pad_left(std::string_view text, std::size_t width) {
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + std::string(text);
}

// Like pad_left, text at or beyond `width` comes back unchanged.
std::string pad_right(std::string_view text, std::size_t width) {
    return std::string(text) + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// Nothing inside the name is escaped; the text format relies on names holding no double quote.
std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// Every piece a line is made of, made once: a line is then a few plain copies, which keeps
// a dump of every slot of a file cheap.
struct TextPieces {
    TextColumns columns;
    std::array<std::string, kTileCount> tile_fields;
    std::array<std::string, kSlotCount> slot_fields;
    std::array<std::string, 256> type_fields;
    std::array<std::array<char, 3>, 256> numbers;  // right-aligned in three columns

    TextPieces() {
        std::size_t tile_width = 0, type_width = 0;
        // Each width is the longest name plus 2 for its quotes, taken over all tiles and all 256
        // types, so every field of one kind comes out the same length.
        for (int t = 0; t < kTileCount; ++t) tile_width = std::max(tile_width, tile_name(t).size() + 2);
        for (int t = 0; t < 256; ++t) type_width = std::max(type_width, type_name(t).size() + 2);
        for (int t = 0; t < kTileCount; ++t)
            tile_fields[static_cast<std::size_t>(t)] = pad_left(std::to_string(t), 2) + " " + pad_right(quoted(tile_name(t)), tile_width) + " ";
        // Slot number right-aligned in five columns plus a blank: six characters, matching
        // TextColumns::slot_field.
        for (int k = 0; k < kSlotCount; ++k) slot_fields[static_cast<std::size_t>(k)] = pad_left(std::to_string(k), 5) + " ";
        for (int t = 0; t < 256; ++t) {
            const std::string_view name = type_name(t);
            type_fields[static_cast<std::size_t>(t)] =
                pad_left(std::to_string(t), 3) + " " + pad_right(name.empty() ? std::string() : quoted(name), type_width) + " ";
            const std::string n = pad_left(std::to_string(t), 3);
            // Only the three characters are kept, with no terminator; every value 0..255 fits in
            // three.
            std::memcpy(numbers[static_cast<std::size_t>(t)].data(), n.data(), 3);
        }
        // All tile fields share one length, and all type fields share another, so entry 0 gives
        // each width.
        columns.tile_field = tile_fields[0].size();
        columns.type_field = type_fields[0].size();
        // 11 is the three three-column numbers (x, y, orientation) and the two blanks between
        // them: the same 11 bytes append_record writes from its values buffer.
        columns.record_length = columns.tile_field + columns.slot_field + columns.use_field + columns.type_field + 11;
    }
};

const TextPieces& pieces() {
    // Built on first use; C++ initialises a function-local static once, even when threads race to
    // be first.
    static const TextPieces p;
    return p;
}

void append_record(std::string& out, int tile, int slot, const ObjectRecord& r) {
    const TextPieces& p = pieces();
    out += p.tile_fields[static_cast<std::size_t>(tile)];
    out += p.slot_fields[static_cast<std::size_t>(slot)];
    // Both spellings are four characters, so the use field has a fixed width.
    out += r.in_use ? "yes " : "no  ";
    // The type, x, y and orientation index 256-entry tables directly, so each must lie in 0..255.
    out += p.type_fields[r.type];
    // Laid out as "xxx yyy ooo", exactly 11 bytes with no terminator, then appended with its
    // length.
    char values[11];
    std::memcpy(values, p.numbers[r.x].data(), 3);
    values[3] = ' ';
    std::memcpy(values + 4, p.numbers[r.y].data(), 3);
    values[7] = ' ';
    std::memcpy(values + 8, p.numbers[r.orientation].data(), 3);
    out.append(values, sizeof values);
}

// A count line is the tile field, then "count " where the six-character slot field would be, then
// the count unpadded. It is shorter than any record line.
void append_count(std::string& out, int tile, int count) {
    out += pieces().tile_fields[static_cast<std::size_t>(tile)];
    out += "count ";
    out += std::to_string(count);
}

std::string dump_text(const ObjectTable& table, bool all_slots) {
    std::string out = text_header();
    out += '\n';
    // With every slot listed, each tile gives one count line plus kSlotCount records; otherwise
    // 1024 lines is only a guess. Each line is reserved at record length plus its newline, which
    // over-reserves for count lines.
    out.reserve(out.size() + (all_slots ? kTileCount * (kSlotCount + 1) : 1024) * (text_columns().record_length + 1));
    for (int t = 0; t < kTileCount; ++t) {
        const TileRecord& tile = table.tile(t);
        if (all_slots) {
            append_count(out, t, tile.object_count);
            out += '\n';
        }
        for (int k = 0; k < kSlotCount; ++k) {
            const ObjectRecord& r = tile.object(k);
            // Without all_slots, slots out of use are dropped and no count lines are written. The
            // reader then recomputes each count from the slots in use.
            if (!all_slots && !r.in_use) continue;
            append_record(out, t, k, r);
            out += '\n';
        }
    }
    return out;
}

// A CSV field: quoted when it holds a separator, a quote or blanks at either end.
std::string csv_field(std::string_view text) {
    // An empty field stays plain, and so comes out as nothing between two commas.
    const bool plain = text.find_first_of(",\"\r\n") == std::string_view::npos &&
                       (text.empty() || (text.front() != ' ' && text.back() != ' '));
    if (plain) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        // A quote inside the field is doubled, so a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string dump_csv(const ObjectTable& table, bool all_slots) {
    std::string out = "tile,tile_name,slot,in_use,type,type_name,x,y,orientation";
    // The count column appears only with all_slots. It repeats the tile's count on every row of
    // that tile, which is why the reader accepts repeated counts from CSV.
    out += all_slots ? ",count\n" : "\n";
    for (int t = 0; t < kTileCount; ++t) {
        const TileRecord& tile = table.tile(t);
        const std::string tile_part = std::to_string(t) + "," + csv_field(tile_name(t)) + ",";
        for (int k = 0; k < kSlotCount; ++k) {
            const ObjectRecord& r = tile.object(k);
            if (!all_slots && !r.in_use) continue;
            out += tile_part;
            out += std::to_string(k) + (r.in_use ? ",yes," : ",no,") + std::to_string(r.type) + "," +
                   csv_field(type_name(r.type)) + "," + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                   std::to_string(r.orientation);
            if (all_slots) out += "," + std::to_string(tile.object_count);
            out += '\n';
        }
    }
    return out;
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[(c >> 4) & 0xF];
            out += hex[c & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string dump_json(const ObjectTable& table, bool all_slots) {
    std::string out = "[\n";
    for (int t = 0; t < kTileCount; ++t) {
        const TileRecord& tile = table.tile(t);
        out += "  {\"tile\": " + std::to_string(t) + ", \"name\": " + json_string(tile_name(t));
        // The count key is written only with all_slots, as in the other formats.
        if (all_slots) out += ", \"count\": " + std::to_string(tile.object_count);
        out += ", \"objects\": [";
        bool first = true;
        for (int k = 0; k < kSlotCount; ++k) {
            const ObjectRecord& r = tile.object(k);
            if (!all_slots && !r.in_use) continue;
            // The first object opens on a new line and each later one is preceded by a comma, so
            // the array has no trailing comma.
            out += first ? "\n" : ",\n";
            first = false;
            out += "    {\"slot\": " + std::to_string(k) + ", \"in_use\": " + (r.in_use ? "true" : "false") +
                   ", \"type\": " + std::to_string(r.type);
            const std::string_view name = type_name(r.type);
            // A type with no name gets no type_name key at all, where CSV writes an empty field.
            if (!name.empty()) out += ", \"type_name\": " + json_string(name);
            out += ", \"x\": " + std::to_string(r.x) + ", \"y\": " + std::to_string(r.y) +
                   ", \"orientation\": " + std::to_string(r.orientation) + "}";
        }
        // A tile with no listed objects closes on its own line as "[]}".
        out += first ? "]}" : "\n  ]}";
        // Every tile entry but the last is followed by a comma.
        out += t + 1 < kTileCount ? ",\n" : "\n";
    }
    return out + "]\n";
}

}  // namespace

// On an unknown word, `format` is left as it was and false is returned.
bool parse_dump_format(std::string_view word, DumpFormat& format) {
    if (word == "text") format = DumpFormat::Text;
    else if (word == "csv") format = DumpFormat::Csv;
    else if (word == "json") format = DumpFormat::Json;
    else return false;
    return true;
}

std::string dump_table(const ObjectTable& table, DumpFormat format, bool all_slots) {
    switch (format) {
    case DumpFormat::Csv: return dump_csv(table, all_slots);
    case DumpFormat::Json: return dump_json(table, all_slots);
    // Text breaks out to the shared return below, so an enum value outside the three listed also
    // ends up as text.
    case DumpFormat::Text: break;
    }
    return dump_text(table, all_slots);
}

std::string text_header() {
    const TextColumns& c = text_columns();
    // Each label is padded to its column's width: "slot" fills the slot field less its trailing
    // blank, then " use " follows. This places every label over its column.
    return pad_right("# tile", c.tile_field) + pad_left("slot", c.slot_field - 1) + " use " +
           pad_right("type", c.type_field) + "  x   y orientation";
}

std::string text_record(int tile, int slot, const ObjectRecord& record) {
    std::string out;
    append_record(out, tile, slot, record);
    return out;
}

std::string text_count_record(int tile, int count) {
    std::string out;
    append_count(out, tile, count);
    return out;
}

// These return references and views into the static pieces, valid for the rest of the program.
const TextColumns& text_columns() { return pieces().columns; }

std::string_view text_tile_field(int tile) { return pieces().tile_fields[static_cast<std::size_t>(tile)]; }

std::string_view text_type_field(int type) { return pieces().type_fields[static_cast<std::size_t>(type)]; }

}  // namespace kvr::tool
