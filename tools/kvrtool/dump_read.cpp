/*
 * Reads a text, CSV or JSON dump back into an ObjectTable. Each format's reader turns its lines or
 * entries into SlotLine values and counts and passes them to one TableBuilder, which checks
 * ranges, repeats and slots out of use and remembers the line of each. finish copies the result
 * into the caller's table only once the whole input has been read without a fault, filling in any
 * count not given. Text lines are first matched against the exact layout the text writer produces,
 * comparing whole words; any other line goes to a tokenizer that accepts looser spacing and either
 * numbers or names. detect_dump_format chooses the format from the first characters of the input.
 */
#include "tools/kvrtool/dump_read.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "tools/kvrtool/json_read.h"
#include "tools/kvrtool/names.h"

namespace kvr::tool {

namespace {

// Inlined by hand where a dump of every slot is read line by line: these run for every
// line and field.
#define KVR_ALWAYS_INLINE inline __attribute__((always_inline))

// One listed slot, as read from any of the formats.
struct SlotLine {
    // Fields are plain int, wider than the table's bytes, so a value out of range reaches the
    // builder and is reported rather than wrapped.
    int tile = 0;
    int slot = 0;
    bool in_use = false;
    int type = 0;
    int x = 0, y = 0, orientation = 0;
};

// Collects the slots and counts in a table of its own, so that a fault leaves the caller's
// table as it was, and remembers where each was given.
class TableBuilder {
public:
    // The common case inline; any fault is described out of line.
    KVR_ALWAYS_INLINE bool add_slot(int line, const SlotLine& s, ReadFault& fault) {
        // OR-ing the four values leaves a bit above the low byte set whenever any of them is above
        // 255 or negative, since a negative int turns into a large unsigned. The OR is also
        // nonzero when any value is nonzero.
        const unsigned values = static_cast<unsigned>(s.type) | static_cast<unsigned>(s.x) | static_cast<unsigned>(s.y) |
                                static_cast<unsigned>(s.orientation);
        // Bitwise, not short-circuit: whether a slot is in use is as likely as not, and a
        // branch on it would be guessed wrong half the time.
        const bool bad = (static_cast<unsigned>(s.slot) >= static_cast<unsigned>(kSlotCount)) | ((values & ~0xFFu) != 0) |
                         (!s.in_use & (values != 0));
        // `bad` covers a slot outside 0..kSlotCount-1 (a negative slot wraps to a large unsigned),
        // any value outside 0..255, or a slot out of use that holds nonzero values; slot_fault
        // works out which one.
        if (bad) return slot_fault(line, s, fault);
        // 0 means not yet given, which works because the text and CSV readers number lines from 1.
        int& seen = slot_lines_[static_cast<std::size_t>(s.tile)][static_cast<std::size_t>(s.slot)];
        if (seen != 0) return slot_fault(line, s, fault);
        seen = line;
        // Both indexes are checked (the tile when it was read).
        table_.tiles[static_cast<std::size_t>(s.tile)].objects[static_cast<std::size_t>(s.slot)] = {
            static_cast<std::uint8_t>(s.type), static_cast<std::uint8_t>(s.orientation), static_cast<std::uint8_t>(s.x),
            static_cast<std::uint8_t>(s.y), s.in_use};
        return true;
    }

    // The checks run in the order of add_slot's conditions. Whatever is left after the range and
    // repeat checks can only be a slot out of use that holds values.
    [[gnu::noinline]] bool slot_fault(int line, const SlotLine& s, ReadFault& fault) const {
        auto where = [&] { return "tile " + std::to_string(s.tile) + " slot " + std::to_string(s.slot); };
        if (s.slot < 0 || s.slot >= kSlotCount) return fault_at(line, "slot " + std::to_string(s.slot) + " is outside 0..63", fault);
        if (!byte_in_range(line, "type", s.type, fault) || !byte_in_range(line, "x", s.x, fault) ||
            !byte_in_range(line, "y", s.y, fault) || !byte_in_range(line, "orientation", s.orientation, fault))
            return false;
        const int seen = slot_lines_[static_cast<std::size_t>(s.tile)][static_cast<std::size_t>(s.slot)];
        if (seen != 0) return fault_at(line, where() + " is given twice (first on line " + std::to_string(seen) + ")", fault);
        // Reached only when the slot, every byte and the repeat check all pass, so the cause must
        // be the out-of-use case.
        return fault_at(line, where() + " is not in use but holds values; a slot out of use holds type, x, y and "
                                        "orientation 0 (leave it out to empty it)", fault);
    }

    // `repeats`: the same count may come again (CSV gives it on every row of the tile).
    bool add_count(int line, int tile, int count, bool repeats, ReadFault& fault) {
        // The count must fit a byte before it is compared or stored.
        if (!byte_in_range(line, "count", count, fault)) return false;
        int& seen = count_lines_[static_cast<std::size_t>(tile)];
        if (seen != 0) {
            // A second count for a tile is a fault unless repeats are allowed, and even then it
            // must equal the first.
            if (!repeats)
                return fault_at(line, "the count of tile " + std::to_string(tile) + " is given twice (first on line " +
                                          std::to_string(seen) + ")", fault);
            // For example, CSV rows for tile 3 carrying count 2 and then 3 fail on the second row,
            // naming the line of the first.
            if (table_.tile(tile).object_count != count)
                return fault_at(line, "the count of tile " + std::to_string(tile) + " is " + std::to_string(count) +
                                          " here but " + std::to_string(table_.tile(tile).object_count) + " on line " +
                                          std::to_string(seen), fault);
            return true;
        }
        seen = line;
        table_.tile(tile).object_count = static_cast<std::uint8_t>(count);
        return true;
    }

    // The table read, with the Save's count for every tile whose count was not given.
    void finish(ObjectTable& out) {
        // A count given in the input is kept even when it disagrees with the slots in use, so a
        // dump can carry any count byte.
        for (std::size_t t = 0; t < kTileCount; ++t) {
            TileRecord& tile = table_.tiles[t];
            if (count_lines_[t] != 0) continue;
            int n = 0;
            for (const ObjectRecord& r : tile.objects) n += r.in_use ? 1 : 0;
            tile.object_count = static_cast<std::uint8_t>(n);
        }
        // The only place the caller's table is written. read_dump calls finish only after a read
        // with no fault.
        out = table_;
    }

private:
    static bool fault_at(int line, std::string reason, ReadFault& fault) {
        fault.line = line;
        fault.reason = std::move(reason);
        return false;
    }
    static bool byte_in_range(int line, const char* what, int value, ReadFault& fault) {
        if (value >= 0 && value <= 255) return true;
        return fault_at(line, std::string(what) + " " + std::to_string(value) + " is outside 0..255", fault);
    }

    ObjectTable table_;
    // The line each slot was given on, 0 for not yet; count_lines_ does the same for each tile's
    // count.
    std::array<std::array<int, kSlotCount>, kTileCount> slot_lines_{};
    std::array<int, kTileCount> count_lines_{};
};

// A tile or type given as a number, a name or both (which must agree).
bool resolve_tile(std::optional<int> number, std::optional<std::string_view> name, int& tile, std::string& reason) {
    if (number) {
        if (*number >= kTileCount) {
            reason = "tile " + std::to_string(*number) + " is outside 0..58";
            return false;
        }
        // When both are given, the name must equal the tile's name exactly.
        if (name && *name != tile_name(*number)) {
            reason = "tile " + std::to_string(*number) + " is \"" + std::string(tile_name(*number)) + "\", not \"" +
                     std::string(*name) + "\"";
            return false;
        }
        tile = *number;
        return true;
    }
    if (!name) {
        reason = "no tile";
        return false;
    }
    const std::vector<int> found = tiles_named(*name);
    // A name matching several tiles, or none, is refused as unknown; such a tile must then be
    // given by number.
    if (found.size() != 1) {
        reason = "unknown tile \"" + std::string(*name) + "\"";
        return false;
    }
    tile = found[0];
    return true;
}

bool resolve_type(std::optional<int> number, std::optional<std::string_view> name, int& type, std::string& reason) {
    if (number) {
        if (*number > 255) {
            reason = "type " + std::to_string(*number) + " is outside 0..255";
            return false;
        }
        if (name && *name != type_name(*number)) {
            reason = type_name(*number).empty()
                         ? "type " + std::to_string(*number) + " has no name, not \"" + std::string(*name) + "\""
                         : "type " + std::to_string(*number) + " is \"" + std::string(type_name(*number)) + "\", not \"" +
                               std::string(*name) + "\"";
            return false;
        }
        type = *number;
        return true;
    }
    if (!name) {
        reason = "no type";
        return false;
    }
    // A name alone is left to parse_type_word, with 256 passed as its bound.
    return parse_type_word(*name, 256, type, reason);
}

// --- text ---------------------------------------------------------------------------------

struct Token {
    std::string_view text;
    bool quoted = false;
};

// A record has at most nine tokens, so sixteen is enough for any record; a line with more is
// refused.
constexpr std::size_t kMaxTokens = 16;

// Blanks and tabs separate tokens. A quoted token runs to the next quote, with no escape, and must
// be followed by a blank or the line end. An unquoted token may hold no quote. Token texts are
// views into `line`.
bool split_tokens(std::string_view line, std::array<Token, kMaxTokens>& tokens, std::size_t& count, std::string& reason) {
    count = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (count == kMaxTokens) {
            reason = "not a record: too many fields";
            return false;
        }
        Token& t = tokens[count++];
        if (c == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) {
                reason = "a quoted name is not closed";
                return false;
            }
            // The token's text leaves out its quotes; "" gives an empty quoted token.
            t = {line.substr(i + 1, close - i - 1), true};
            i = close + 1;
            if (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                reason = "no blank after the quoted name \"" + std::string(t.text) + "\"";
                return false;
            }
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        t = {line.substr(i, end - i), false};
        if (t.text.find('"') != std::string_view::npos) {
            reason = "a stray quote in \"" + std::string(t.text) + "\"";
            return false;
        }
        i = end;
    }
    return true;
}

class TextLineReader {
public:
    TextLineReader(const std::array<Token, kMaxTokens>& tokens, std::size_t count) : tokens_(tokens), count_(count) {}

    bool more() const { return next_ < count_; }
    const Token& peek() const { return tokens_[next_]; }

    // A number and/or a name; a name after a number must be quoted.
    void code(std::optional<int>& number, std::optional<std::string_view>& name) {
        int n = 0;
        // A token that parses as a number is taken as one first, so an unquoted number is never a
        // name. For example, 17 "Flak" gives number and name, and Flak alone gives a name. In 17
        // Flak only 17 is taken, and Flak then fails as the next number.
        if (more() && !peek().quoted && parse_number(peek().text, n)) {
            number = n;
            ++next_;
            if (more() && peek().quoted) name = tokens_[next_++].text;
            return;
        }
        if (more() && (peek().quoted || !is_keyword(peek().text))) name = tokens_[next_++].text;
    }

    bool number(const char* what, int& value, std::string& reason) {
        if (!more()) {
            reason = std::string("the line ends before its ") + what;
            return false;
        }
        const Token& t = tokens_[next_++];
        if (t.quoted || !parse_number(t.text, value)) {
            reason = std::string(what) + " \"" + std::string(t.text) + "\" is not a number";
            return false;
        }
        return true;
    }

    // Takes the next token without a bound check; each caller first makes sure more() is true.
    std::string_view word() { return tokens_[next_++].text; }

private:
    // Keeps an unquoted yes, no or count from being read as a name, so those words reach their own
    // fields.
    static bool is_keyword(std::string_view w) { return w == "count" || w == "yes" || w == "no"; }
    // A reference to the caller's token array, which must outlive the reader.
    const std::array<Token, kMaxTokens>& tokens_;
    std::size_t count_;
    std::size_t next_ = 0;
};

// Reads either tile, count, number or tile, slot, yes|no, type, x, y, orientation, with nothing
// after. Every fault is filed under `line_number`.
bool read_text_line(std::string_view line, int line_number, TableBuilder& builder, ReadFault& fault) {
    std::array<Token, kMaxTokens> tokens;
    std::size_t count = 0;
    std::string reason;
    auto failed = [&](std::string why) {
        fault.line = line_number;
        fault.reason = std::move(why);
        return false;
    };
    if (!split_tokens(line, tokens, count, reason)) return failed(reason);
    TextLineReader r(tokens, count);

    std::optional<int> tile_number;
    std::optional<std::string_view> tile_text;
    r.code(tile_number, tile_text);
    if (!tile_number && !tile_text)
        return failed("not a record: a record begins with a tile number or name, not \"" + std::string(tokens[0].text) + "\"");
    int tile = 0;
    if (!resolve_tile(tile_number, tile_text, tile, reason)) {
        // A bare word that names no tile: most likely a line that is no record at all.
        if (!tile_number && !tokens[0].quoted)
            return failed("not a record: \"" + std::string(tokens[0].text) + "\" is neither a tile number nor a tile name");
        return failed(reason);
    }
    if (!r.more()) return failed("not a record: the line ends after the tile");
    // Only an unquoted count is the keyword; "count" in quotes would already have been taken as a
    // tile name.
    if (!r.peek().quoted && r.peek().text == "count") {
        r.word();
        int n = 0;
        if (!r.number("count", n, reason)) return failed(reason);
        if (r.more()) return failed("unexpected \"" + std::string(r.peek().text) + "\" after the count");
        // repeats is false, so a second count line for the same tile is a fault.
        return builder.add_count(line_number, tile, n, false, fault);
    }
    SlotLine s;
    s.tile = tile;
    if (!r.number("slot", s.slot, reason)) return failed(reason);
    if (!r.more()) return failed("the line ends before its in-use field (yes or no)");
    // Copied before word() moves past it.
    const Token use = r.peek();
    if (use.quoted || (use.text != "yes" && use.text != "no"))
        return failed("the in-use field is yes or no, not \"" + std::string(use.text) + "\"");
    r.word();
    s.in_use = use.text == "yes";
    std::optional<int> type_number;
    std::optional<std::string_view> type_text;
    r.code(type_number, type_text);
    if (!type_number && !type_text) {
        if (!r.more()) return failed("the line ends before its type");
        return failed("\"" + std::string(r.peek().text) + "\" is neither a type number nor a type name");
    }
    if (!resolve_type(type_number, type_text, s.type, reason)) return failed(reason);
    // x, y and orientation need only be numbers here; their 0..255 ranges are checked by the
    // builder.
    if (!r.number("x", s.x, reason) || !r.number("y", s.y, reason) || !r.number("orientation", s.orientation, reason))
        return failed(reason);
    if (r.more()) return failed("unexpected \"" + std::string(r.peek().text) + "\" after the orientation");
    return builder.add_slot(line_number, s, fault);
}

// Blank lines and comments are skipped; anything else is read token by token.
bool read_other_line(std::string_view line, int line_number, TableBuilder& builder, ReadFault& fault) {
    const std::size_t first = line.find_first_not_of(" \t");
    // A line that is empty, all blanks, or whose first non-blank is '#' (the header included) is
    // skipped.
    if (first == std::string_view::npos || line[first] == '#') return true;
    return read_text_line(line, line_number, builder, fault);
}


// Whole words, the last one overlapping the one before.
KVR_ALWAYS_INLINE bool same_bytes(const char* a, const char* b, std::size_t n) {
    // Below eight bytes, memcmp is used. Otherwise 8-byte words are compared while a full word
    // fits before the end, then one last word ending exactly at n. For n = 20 the words start at
    // 0, 8 and 12. Only equality is tested, so byte order does not matter.
    if (n < 8) return std::memcmp(a, b, n) == 0;
    std::uint64_t x, y;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return false;
    }
    std::memcpy(&x, a + n - 8, 8);
    std::memcpy(&y, b + n - 8, 8);
    return x == y;
}

KVR_ALWAYS_INLINE bool same_four(const char* a, const char* b) {
    std::uint32_t x, y;
    std::memcpy(&x, a, 4);
    // Only four bytes are read, so "yes " and "no  " are compared without their terminators.
    std::memcpy(&y, b, 4);
    return x == y;
}

// Three and six bytes as one number, read whole: copying them into a wider zeroed number
// would make the processor wait for the partial stores before it can read it back.
KVR_ALWAYS_INLINE std::uint32_t load3(const char* p) {
    std::uint16_t low;
    std::memcpy(&low, p, 2);
    // The value depends on the machine's byte order, but the layout tables are built with this
    // same function, so both sides of every comparison agree.
    return low | (std::uint32_t{static_cast<unsigned char>(p[2])} << 16);
}

KVR_ALWAYS_INLINE std::uint64_t load6(const char* p) {
    std::uint32_t low;
    std::uint16_t high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + 4, 2);
    // Same as load3: built and compared with the same function, so byte order cancels out.
    return low | (std::uint64_t{high} << 32);
}

// The text writer's layout, looked up once: every field of a line as written, so that a
// line can be checked against it field by field.
struct WrittenLayout {
    // Copied from the writer, so record length and field widths match what the text dump produces.
    TextColumns columns = text_columns();
    std::array<std::string_view, kTileCount> tile_fields;
    std::array<std::string_view, 256> type_fields;
    std::array<std::uint64_t, kSlotCount> slot_fields{};  // "   12 " in the low bytes
    std::array<std::uint32_t, 256> numbers{};             // " 12" in the low three bytes
    WrittenLayout() {
        for (int t = 0; t < kTileCount; ++t) tile_fields[static_cast<std::size_t>(t)] = text_tile_field(t);
        for (int t = 0; t < 256; ++t) type_fields[static_cast<std::size_t>(t)] = text_type_field(t);
        for (int k = 0; k < kSlotCount; ++k) {
            // Rebuilds the writer's five-column right-aligned slot number and blank; the min keeps
            // the blank count from going negative.
            const std::string field = std::string(5 - std::min<std::size_t>(5, std::to_string(k).size()), ' ') + std::to_string(k) + " ";
            slot_fields[static_cast<std::size_t>(k)] = load6(field.data());
        }
        for (int v = 0; v < 256; ++v) {
            // Values 0..255 have at most three digits, so the subtraction never goes below zero.
            const std::string n = std::string(3 - std::to_string(v).size(), ' ') + std::to_string(v);
            numbers[static_cast<std::size_t>(v)] = load3(n.data());
        }
    }
};

// The value a right-aligned field of written digits stands for, assuming it is one; the
// caller then checks the field against the written form of that value, which turns away
// anything else (letters, other spacing) without a branch per character.
template <std::size_t Width>
KVR_ALWAYS_INLINE int assumed_number(const char* field) {
    int v = 0;
    // `& 0x0F` maps '0'..'9' to 0..9 and a blank (0x20) to 0, so " 12" gives 12. Any other
    // character yields some value that the field comparison then rejects.
    for (std::size_t i = 0; i < Width; ++i) v = v * 10 + (field[i] & 0x0F);
    return v;
}

// A line exactly as the text dump writes it, read by its columns. Any other line (other
// spacing, names left out, values out of range) is read token by token; both give the same
// slot.
KVR_ALWAYS_INLINE bool read_written_record(std::string_view line, const WrittenLayout& layout, SlotLine& s) {
    const TextColumns& c = layout.columns;
    // A line of any other length, a count line included, is left to the token reader.
    if (line.size() != c.record_length) return false;
    const char* p = line.data();
    // The tile's field holds its number: checking the field checks the number.
    const int tile = assumed_number<2>(p);
    if (tile >= kTileCount) return false;
    const std::string_view tile_field = layout.tile_fields[static_cast<std::size_t>(tile)];
    // Comparing the whole written field for that number checks the digits, spacing, quoted name
    // and padding in one go.
    if (!same_bytes(p, tile_field.data(), tile_field.size())) return false;
    p += c.tile_field;
    s.slot = assumed_number<2>(p + 3);
    // The slot's digits sit in the last two of its five columns. Comparing all six bytes also
    // checks the three leading blanks and the trailing blank, which limits this path to slots
    // below 100.
    if (s.slot >= kSlotCount || load6(p) != layout.slot_fields[static_cast<std::size_t>(s.slot)]) return false;
    p += c.slot_field;
    const bool yes = same_four(p, "yes "), no = same_four(p, "no  ");
    // Bitwise OR; at most one of the two can match.
    if (!(yes | no)) return false;
    s.in_use = yes;
    p += c.use_field;
    s.type = assumed_number<3>(p);
    // Three masked characters can give up to 1665, so the range check precedes the table index.
    if (s.type > 255) return false;
    const std::string_view type_field = layout.type_fields[static_cast<std::size_t>(s.type)];
    if (!same_bytes(p, type_field.data(), type_field.size())) return false;
    p += c.type_field;
    s.x = assumed_number<3>(p);
    s.y = assumed_number<3>(p + 4);
    s.orientation = assumed_number<3>(p + 8);
    if (s.x > 255 || s.y > 255 || s.orientation > 255) return false;
    // Each number must be exactly its written three-column form, for example x = 7 as "  7", with
    // single blanks between the fields.
    if (load3(p) != layout.numbers[static_cast<std::size_t>(s.x)] || p[3] != ' ' ||
        load3(p + 4) != layout.numbers[static_cast<std::size_t>(s.y)] || p[7] != ' ' ||
        load3(p + 8) != layout.numbers[static_cast<std::size_t>(s.orientation)])
        return false;
    s.tile = tile;
    return true;
}

bool read_text(std::string_view input, TableBuilder& builder, ReadFault& fault) {
    // Built once, on the first read.
    static const WrittenLayout layout;
    const std::size_t record_length = layout.columns.record_length;
    int line_number = 0;
    std::size_t pos = 0;
    while (pos < input.size()) {
        ++line_number;
        // Most lines are records as written. Such a line ends where the layout puts its end
        // (LF, or CR LF), and every character of it is checked, so no line break hides in it.
        const std::size_t at = pos + record_length;
        // `after` is the offset just past an LF or CR LF found exactly at record length from
        // `pos`. Otherwise it is 0, which can never be a real end. For example, with record length
        // 60, pos 0 and an LF at 60, after is 61.
        const std::size_t after = at < input.size() && input[at] == '\n' ? at + 1
                                  : at + 1 < input.size() && input[at] == '\r' && input[at + 1] == '\n' ? at + 2
                                                                                                       : 0;
        SlotLine s;
        // When this fails, the line is found again below by searching for the LF.
        if (after != 0 && read_written_record(input.substr(pos, record_length), layout, s)) {
            pos = after;
            if (!builder.add_slot(line_number, s, fault)) return false;
            continue;
        }
        // Any other line ends at the next LF, a CR before it dropped.
        std::size_t end = input.find('\n', pos);
        if (end == std::string_view::npos) end = input.size();
        std::string_view line = input.substr(pos, end - pos);
        // After a last line with no LF this moves past the input's end, which ends the loop.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Catches a record written as the very last line with no line end, which the check above
        // cannot see.
        if (read_written_record(line, layout, s)) {
            if (!builder.add_slot(line_number, s, fault)) return false;
            continue;
        }
        if (!read_other_line(line, line_number, builder, fault)) return false;
    }
    return true;
}

// --- CSV ----------------------------------------------------------------------------------

bool split_csv(std::string_view line, std::vector<std::string>& fields, std::string& reason) {
    // Quoted fields use doubled quotes and may be followed only by a comma or the line end.
    // Unquoted fields run to the next comma, blanks kept. A trailing comma gives a final empty
    // field.
    fields.clear();
    std::size_t i = 0;
    for (;;) {
        std::string field;
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    reason = "a quoted field is not closed on its line";
                    return false;
                }
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            if (i < line.size() && line[i] != ',') {
                reason = "text after a quoted field";
                return false;
            }
        } else {
            // When no comma follows, find gives npos and min clamps it to the line end.
            const std::size_t end = std::min(line.find(',', i), line.size());
            field = std::string(line.substr(i, end - i));
            i = end;
        }
        fields.push_back(std::move(field));
        // The line is done after its last field, quoted or not.
        if (i >= line.size()) return true;
        ++i;  // the comma
    }
}

// Column indexes into kColumnNames, in the order the writer's header uses.
enum Column { kTile, kTileName, kSlot, kInUse, kType, kTypeName, kX, kY, kOrientation, kCount, kColumnCount };
constexpr const char* kColumnNames[kColumnCount] = {"tile", "tile_name", "slot", "in_use", "type",
                                                    "type_name", "x", "y", "orientation", "count"};

bool read_csv(std::string_view input, TableBuilder& builder, ReadFault& fault) {
    // For each known column, its position in a row, or -1 when the header lacks it.
    std::array<int, kColumnCount> where;
    where.fill(-1);
    std::vector<std::string> fields;
    std::size_t header_size = 0;
    int line_number = 0;
    std::size_t pos = 0;
    bool header_seen = false;
    std::string reason;
    auto failed = [&](std::string why) {
        fault.line = line_number;
        fault.reason = std::move(why);
        return false;
    };
    while (pos < input.size()) {
        std::size_t end = input.find('\n', pos);
        if (end == std::string_view::npos) end = input.size();
        std::string_view line = input.substr(pos, end - pos);
        pos = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Lines of only blanks or tabs are skipped and never taken as the header.
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        if (!split_csv(line, fields, reason)) return failed(reason);
        // The first other line is the header, and its columns may come in any order. Required are
        // slot, in_use, x, y and orientation, plus tile or tile_name and type or type_name.
        if (!header_seen) {
            header_seen = true;
            header_size = fields.size();
            for (std::size_t i = 0; i < fields.size(); ++i) {
                int column = -1;
                for (int c = 0; c < kColumnCount; ++c)
                    if (fields[i] == kColumnNames[c]) column = c;
                if (column < 0) return failed("unknown column \"" + fields[i] + "\"");
                if (where[static_cast<std::size_t>(column)] >= 0) return failed("the column \"" + fields[i] + "\" is there twice");
                where[static_cast<std::size_t>(column)] = static_cast<int>(i);
            }
            for (int c : {kSlot, kInUse, kX, kY, kOrientation})
                if (where[static_cast<std::size_t>(c)] < 0) return failed(std::string("no column \"") + kColumnNames[c] + "\"");
            if (where[kTile] < 0 && where[kTileName] < 0) return failed("no column \"tile\" or \"tile_name\"");
            if (where[kType] < 0 && where[kTypeName] < 0) return failed("no column \"type\" or \"type_name\"");
            continue;
        }
        // Every row must have exactly as many fields as the header.
        if (fields.size() != header_size)
            return failed("not a record: " + std::to_string(fields.size()) + " fields where the header has " +
                          std::to_string(header_size));
        auto field = [&](int column) -> std::optional<std::string_view> {
            const int i = where[static_cast<std::size_t>(column)];
            // An empty field counts as absent, so an empty type_name (a type with no name) or an
            // empty tile field falls back to the other column.
            if (i < 0 || fields[static_cast<std::size_t>(i)].empty()) return std::nullopt;
            return std::string_view(fields[static_cast<std::size_t>(i)]);
        };
        auto number = [&](int column, std::optional<int>& value) {
            const auto text = field(column);
            // An absent number is not a fault here; the required columns are checked after.
            if (!text) return true;
            int n = 0;
            if (!parse_number(*text, n)) {
                reason = std::string(kColumnNames[column]) + " \"" + std::string(*text) + "\" is not a number";
                return false;
            }
            value = n;
            return true;
        };
        std::optional<int> tile_number, slot, type_number, x, y, orientation, count;
        if (!number(kTile, tile_number) || !number(kSlot, slot) || !number(kX, x) || !number(kY, y) ||
            !number(kOrientation, orientation) || !number(kCount, count))
            return failed(reason);
        SlotLine s;
        if (!tile_number && !field(kTileName)) return failed("not a record: no tile");
        if (!resolve_tile(tile_number, field(kTileName), s.tile, reason)) return failed(reason);
        if (!number(kType, type_number)) return failed(reason);
        if (!type_number && !field(kTypeName)) return failed("no type");
        if (!resolve_type(type_number, field(kTypeName), s.type, reason)) return failed(reason);
        if (!slot) return failed("no slot");
        const auto use = field(kInUse);
        if (!use || (*use != "yes" && *use != "no"))
            return failed("the in-use field is yes or no, not \"" + std::string(use ? *use : "") + "\"");
        if (!x || !y || !orientation) return failed(!x ? "no x" : !y ? "no y" : "no orientation");
        s.slot = *slot;
        s.in_use = *use == "yes";
        s.x = *x;
        s.y = *y;
        s.orientation = *orientation;
        if (!builder.add_slot(line_number, s, fault)) return false;
        // Each row's count goes in with repeats allowed, since the writer puts the same count on
        // every row of a tile.
        if (count && !builder.add_count(line_number, s.tile, *count, true, fault)) return false;
    }
    if (!header_seen) {
        fault.line = 0;
        fault.reason = "no header line";
        return false;
    }
    return true;
}

// --- JSON ---------------------------------------------------------------------------------

bool json_fault(const JsonValue& at, std::string reason, ReadFault& fault) {
    fault.line = at.line;
    fault.reason = std::move(reason);
    return false;
}

bool json_number(const JsonValue& v, const char* what, int& out, ReadFault& fault) {
    // Ranges are checked later by the builder and resolvers; this only requires a JSON number.
    if (v.kind != JsonValue::Kind::Number) return json_fault(v, std::string(what) + " is not a number", fault);
    // The upper bound keeps the value within int before the cast.
    if (!v.whole || v.integer < 0 || v.integer > 999999999)
        return json_fault(v, std::string(what) + " " + v.text + " is not a whole number of 0 or more", fault);
    out = static_cast<int>(v.integer);
    return true;
}

bool json_name(const JsonValue& v, const char* what, std::optional<std::string_view>& out, ReadFault& fault) {
    // A null counts as absent, the same as leaving the key out.
    if (v.kind == JsonValue::Kind::Null) return true;
    if (v.kind != JsonValue::Kind::String) return json_fault(v, std::string(what) + " is not a string", fault);
    out = v.text;
    return true;
}

bool read_json_object(const JsonValue& o, int tile, TableBuilder& builder, ReadFault& fault) {
    if (o.kind != JsonValue::Kind::Object) return json_fault(o, "not a record: an object entry is not a JSON object", fault);
    SlotLine s;
    s.tile = tile;
    std::optional<int> type_number;
    std::optional<std::string_view> type_text;
    bool has_slot = false, has_use = false, has_x = false, has_y = false, has_orientation = false;
    for (const auto& [key, v] : o.members) {
        int n = 0;
        if (key == "slot") {
            if (!json_number(v, "slot", s.slot, fault)) return false;
            has_slot = true;
        } else if (key == "in_use") {
            if (v.kind != JsonValue::Kind::Bool) return json_fault(v, "in_use is true or false", fault);
            s.in_use = v.boolean;
            has_use = true;
        } else if (key == "type") {
            if (!json_number(v, "type", n, fault)) return false;
            type_number = n;
        } else if (key == "type_name") {
            if (!json_name(v, "type_name", type_text, fault)) return false;
        } else if (key == "x") {
            if (!json_number(v, "x", s.x, fault)) return false;
            has_x = true;
        } else if (key == "y") {
            if (!json_number(v, "y", s.y, fault)) return false;
            has_y = true;
        } else if (key == "orientation") {
            if (!json_number(v, "orientation", s.orientation, fault)) return false;
            has_orientation = true;
        } else {
            // Unknown keys are faults rather than ignored, so a misspelt key does not pass
            // unnoticed.
            return json_fault(v, "unknown key \"" + key + "\" in an object entry", fault);
        }
    }
    // Names the first missing key, checked in the order slot, in_use, x, y, orientation.
    const char* missing = !has_slot ? "slot" : !has_use ? "in_use" : !has_x ? "x" : !has_y ? "y" : !has_orientation ? "orientation" : nullptr;
    if (missing) return json_fault(o, std::string("not a record: an object entry without \"") + missing + "\"", fault);
    if (!type_number && !type_text) return json_fault(o, "not a record: an object entry without \"type\" or \"type_name\"", fault);
    std::string reason;
    if (!resolve_type(type_number, type_text, s.type, reason)) return json_fault(o, reason, fault);
    // The object entry's line becomes the slot's line in later repeat messages.
    return builder.add_slot(o.line, s, fault);
}

bool read_json(std::string_view input, TableBuilder& builder, ReadFault& fault) {
    JsonValue root;
    if (!parse_json(input, root, fault.line, fault.reason)) return false;
    if (root.kind != JsonValue::Kind::Array) return json_fault(root, "the JSON dump is an array of tiles", fault);
    for (const JsonValue& t : root.items) {
        if (t.kind != JsonValue::Kind::Object) return json_fault(t, "not a record: a tile entry is not a JSON object", fault);
        std::optional<int> number, count;
        std::optional<std::string_view> name;
        const JsonValue* objects = nullptr;
        for (const auto& [key, v] : t.members) {
            int n = 0;
            if (key == "tile") {
                if (!json_number(v, "tile", n, fault)) return false;
                number = n;
            } else if (key == "name") {
                if (!json_name(v, "name", name, fault)) return false;
            } else if (key == "count") {
                if (!json_number(v, "count", n, fault)) return false;
                count = n;
            } else if (key == "objects") {
                if (v.kind != JsonValue::Kind::Array) return json_fault(v, "objects is an array", fault);
                objects = &v;
            } else {
                return json_fault(v, "unknown key \"" + key + "\" in a tile entry", fault);
            }
        }
        int tile = 0;
        std::string reason;
        if (!number && !name) return json_fault(t, "not a record: a tile entry without \"tile\" or \"name\"", fault);
        if (!resolve_tile(number, name, tile, reason)) return json_fault(t, reason, fault);
        // repeats is false, so two entries for one tile that both give a count fail. Entries
        // without a count may repeat, and their slots merge, still checked for repeats.
        if (count && !builder.add_count(t.line, tile, *count, false, fault)) return false;
        // objects is optional; a tile entry without it adds no slots.
        if (objects)
            for (const JsonValue& o : objects->items)
                if (!read_json_object(o, tile, builder, fault)) return false;
    }
    return true;
}

}  // namespace

namespace {

// A text editor on Windows may put a UTF-8 byte order mark before the first line.
std::string_view without_byte_order_mark(std::string_view input) {
    return input.substr(0, 3) == "\xEF\xBB\xBF" ? input.substr(3) : input;
}

}  // namespace

// After a byte order mark and leading whitespace, '[' means JSON and "tile," means CSV. Anything
// else, empty input included, is read as text, including a CSV whose header does not begin with
// the tile column.
DumpFormat detect_dump_format(std::string_view input) {
    input = without_byte_order_mark(input);
    const std::size_t first = input.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && input[first] == '[') return DumpFormat::Json;
    // For all-blank input the substring is empty and so never reads as CSV.
    if (input.substr(first == std::string_view::npos ? input.size() : first).substr(0, 5) == "tile,") return DumpFormat::Csv;
    return DumpFormat::Text;
}

bool read_dump(std::string_view input, DumpFormat format, ObjectTable& table, ReadFault& fault) {
    // The mark is stripped here too, since read_dump may be called without detect_dump_format.
    input = without_byte_order_mark(input);
    TableBuilder builder;
    bool ok = false;
    switch (format) {
    case DumpFormat::Text: ok = read_text(input, builder, fault); break;
    case DumpFormat::Csv: ok = read_csv(input, builder, fault); break;
    case DumpFormat::Json: ok = read_json(input, builder, fault); break;
    }
    // On a fault the builder is dropped and the caller's table is left as it was.
    if (!ok) return false;
    builder.finish(table);
    return true;
}

}  // namespace kvr::tool
