/*
 * Runs kvrtool's commands from a command line. run_kvrtool answers help requests and looks the
 * command up in the commands() table. It then splits the remaining arguments with Command::parse
 * against that command's value options and flags, and calls its run function. Command holds the
 * command name and the two streams, so messages are prefixed "kvrtool NAME:". It also wraps file
 * reading, table parsing and output writing, so each failure is reported once and becomes
 * kExitError. Each run function checks its arguments, reads its input, does its work and returns
 * kExitOk, kExitFound or kExitError.
 */
#include "tools/kvrtool/commands.h"

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>

#include "common/file_io.h"
#include "editor/data/kvr_file.h"
#include "editor/data/replace_objects.h"
#include "editor/picture/pcx.h"
#include "editor/ui/vocabularies.h"
#include "tools/kvrtool/check.h"
#include "tools/kvrtool/compare.h"
#include "tools/kvrtool/dump.h"
#include "tools/kvrtool/dump_read.h"
#include "tools/kvrtool/file_output.h"
#include "tools/kvrtool/names.h"
#include "tools/kvrtool/png_write.h"
#include "tools/kvrtool/tile_render.h"

namespace kvr::tool {

namespace {

namespace fs = std::filesystem;

// Written to the error stream with no arguments or an unknown command, and to the output stream
// for "--help", "-h" or "help".
const char kUsage[] =
    "kvrtool: the KVR_ZPL.DAT object file from the command line\n"
    "\n"
    "usage: kvrtool COMMAND ARGUMENTS...\n"
    "\n"
    "  dump FILE [--format text|csv|json] [--all]\n"
    "      list the objects in use, or every slot with --all\n"
    "  build INPUT -o FILE [--format text|csv|json]\n"
    "      write a data file from a dump\n"
    "  diff A B [--packed]\n"
    "      the objects added, removed and changed from A to B\n"
    "  check FILE\n"
    "      what a game would trip over in FILE\n"
    "  replace FILE --type A (--to B | --delete) [--tile N] [-o OUT]\n"
    "      the editor's Find & Replace, then its Save\n"
    "  render FILE --pictures DIR (--tile N | --all) -o OUT.png [--select SLOT]\n"
    "      a tile as the editor shows it, or a sheet of all tiles\n"
    "\n"
    "kvrtool COMMAND --help tells more about one command.\n"
    "Exit status: 0 success, 1 differences (diff) or problems (check) found, 2 an error.\n";

// Looked up with at() by command name once that name was found in commands(), so every entry there
// needs one here or at() throws std::out_of_range.
const std::map<std::string, std::string> kCommandHelp = {
    {"dump",
     "usage: kvrtool dump FILE [--format text|csv|json] [--all]\n"
     "\n"
     "Lists every object in use (every slot with --all) in tile and slot order: tile number\n"
     "and name, slot, in use (yes or no), type number and name, x, y, orientation.\n"
     "  text  the default: a header line, then one object per line in fixed columns, names in\n"
     "        double quotes; a type above 72 has no name. With --all each tile first has a\n"
     "        count line: tile, name, the word count and the tile's object count.\n"
     "  csv   a header row, then one row per object; with --all a count column.\n"
     "  json  an array of the 59 tiles, each with its objects (and its count with --all).\n"
     "The output goes to the standard output with plain line feeds.\n"},
    {"build",
     "usage: kvrtool build INPUT -o FILE [--format text|csv|json]\n"
     "\n"
     "Writes the data file a dump describes: every listed slot in its own entry, the others\n"
     "empty; a tile's count as given, or else the number of its slots in use. The format is\n"
     "found from the input unless given ('[' begins JSON, a first line 'tile,...' is CSV).\n"
     "A tile or type may be given by number, by name (quoted in the text format) or both,\n"
     "which must then agree. At the first bad line the line number and the reason are\n"
     "reported, the status is 2 and no file is written. The file is written whole or not\n"
     "at all (a temporary file beside it, then renamed).\n"},
    {"diff",
     "usage: kvrtool diff A B [--packed]\n"
     "\n"
     "Lists the objects removed (-), added (+) and changed (< before, > after) from A to B,\n"
     "per tile and slot, as lines of the text dump, and changed object counts as count lines.\n"
     "Status 0 when the tables are equal, 1 when they differ. --packed compares what the\n"
     "editor's Save would write, so that moving objects between slots alone is no difference.\n"},
    {"check",
     "usage: kvrtool check FILE\n"
     "\n"
     "Reports what a game would trip over: the wrong size, an object count above 64 or one\n"
     "that differs from the objects in use, objects in use past the count, types outside the\n"
     "type list (0..72), objects a Save would move to lower slots, non-zero bytes in fields\n"
     "the editor does not read, bytes after the table. Status 1 if it finds any, else 0.\n"},
    {"replace",
     "usage: kvrtool replace FILE --type A (--to B | --delete) [--tile N] [-o OUT]\n"
     "\n"
     "Runs the editor's Find & Replace: every slot of type A (0..72, a number or a name) on\n"
     "tile N, or on every tile without --tile, gets type B, or is deleted. Then writes what\n"
     "the editor's Save writes: to OUT, or back to FILE. When nothing changes and no OUT is\n"
     "given, FILE is left as it is.\n"},
    {"render",
     "usage: kvrtool render FILE --pictures DIR (--tile N | --all) -o OUT.png [--select SLOT]\n"
     "\n"
     "Draws the editor's 512 x 512 tile view as a PNG: the tile picture from DIR at 200 %\n"
     "with the marker of every object in use, as the editor draws them after the tile is\n"
     "chosen. --select SLOT shows that slot as the editor does after selecting it: the\n"
     "selected marker and its orientation indicator (slot 0, selected by the tile choice\n"
     "itself, without the indicator). --all draws one contact sheet of the 59 tiles, each\n"
     "under its name; a tile whose picture is missing or unreadable is a grey square.\n"},
};

// The command line of one command: words, and options with their values.
struct Arguments {
    // Arguments that are not options, in the order given.
    std::vector<std::string> words;
    // Options that take a value, each mapped to its value.
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
    // Counts an option as present whether it was a flag or took a value. parse uses this to reject
    // an option given twice.
    bool has(const std::string& o) const { return values.count(o) != 0 || flags.count(o) != 0; }
    std::optional<std::string> value(const std::string& o) const {
        const auto it = values.find(o);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
};

class Command {
public:
    // Keeps references to both streams, so they must outlive the Command.
    Command(std::string name, std::ostream& out, std::ostream& err) : name_(std::move(name)), out_(out), err_(err) {}

    // Returns kExitError so that a run function can write "return c.error(...)".
    int error(const std::string& text) {
        err_ << "kvrtool " << name_ << ": " << text << "\n";
        return kExitError;
    }
    int usage_error(const std::string& text) {
        err_ << "kvrtool " << name_ << ": " << text << "\n" << "(kvrtool " << name_ << " --help tells more)\n";
        return kExitError;
    }
    // Same prefix as error but returns nothing, for warnings that do not stop the command.
    void note(const std::string& text) { err_ << "kvrtool " << name_ << ": " << text << "\n"; }

    // Splits the arguments; false (after reporting) on an unknown or repeated option.
    bool parse(const std::vector<std::string>& args, const std::set<std::string>& with_value,
               const std::set<std::string>& flags, Arguments& parsed) {
        for (std::size_t i = 0; i < args.size(); ++i) {
            std::string a = args[i];
            // A lone "-" and anything not starting with '-' is a word.
            if (a.size() < 2 || a[0] != '-') {
                parsed.words.push_back(a);
                continue;
            }
            std::optional<std::string> inline_value;
            const auto equals = a.find('=');
            // Only "--name=value" is split: "--format=csv" gives "--format" with the value "csv".
            // A single-dash form such as "-o=x" keeps its '=' and is looked up whole.
            if (a.rfind("--", 0) == 0 && equals != std::string::npos) {
                inline_value = a.substr(equals + 1);
                a = a.substr(0, equals);
            }
            // Checked after splitting, so "--format=csv --format json" is rejected too.
            if (parsed.has(a)) {
                usage_error(a + " is given twice");
                return false;
            }
            if (flags.count(a)) {
                if (inline_value) {
                    usage_error(a + " takes no value");
                    return false;
                }
                parsed.flags.insert(a);
            } else if (with_value.count(a)) {
                // With no inline value, the next argument is taken as the value whatever it looks
                // like: "-o --all" makes "--all" the output name.
                if (!inline_value && i + 1 >= args.size()) {
                    usage_error(a + " needs a value");
                    return false;
                }
                parsed.values[a] = inline_value ? *inline_value : args[++i];
            } else {
                usage_error("unknown option " + a);
                return false;
            }
        }
        return true;
    }

    // Reads at most kMaxInputBytes; the reader's reason is reported as it stands.
    bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
        std::string reason;
        if (common::read_whole_file(path, kMaxInputBytes, bytes, reason)) return true;
        error(reason);
        return false;
    }

    // A parse failure is prefixed with the path, so the message says which file was bad.
    bool load_table(const std::string& path, ObjectTable& table) {
        std::vector<std::uint8_t> bytes;
        if (!read_file(path, bytes)) return false;
        std::string reason;
        if (parse_file_image(bytes.data(), bytes.size(), table, reason)) return true;
        error(path + ": " + reason);
        return false;
    }

    bool write_output(const std::string& path, const std::vector<std::uint8_t>& bytes) {
        std::string reason;
        if (write_file_replacing(path, bytes.data(), bytes.size(), reason)) return true;
        error(reason);
        return false;
    }

    std::ostream& out() { return out_; }

private:
    std::string name_;
    std::ostream& out_;
    std::ostream& err_;
};

// The format word is checked before the file is read, so a bad format never touches the file.
int dump_command(Command& c, const Arguments& a) {
    if (a.words.size() != 1) return c.usage_error("give one data file");
    DumpFormat format = DumpFormat::Text;
    if (const auto f = a.value("--format"); f && !parse_dump_format(*f, format))
        return c.usage_error("unknown format \"" + *f + "\" (text, csv or json)");
    ObjectTable table;
    if (!c.load_table(a.words[0], table)) return kExitError;
    c.out() << dump_table(table, format, a.has("--all"));
    return kExitOk;
}

// Without --format, the format is detected from the text itself.
int build_command(Command& c, const Arguments& a) {
    if (a.words.size() != 1) return c.usage_error("give one input file");
    const auto output = a.value("-o");
    if (!output) return c.usage_error("give the data file to write with -o FILE");
    std::optional<DumpFormat> format;
    if (const auto f = a.value("--format")) {
        DumpFormat given;
        if (!parse_dump_format(*f, given)) return c.usage_error("unknown format \"" + *f + "\" (text, csv or json)");
        format = given;
    }
    std::vector<std::uint8_t> bytes;
    if (!c.read_file(a.words[0], bytes)) return kExitError;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ObjectTable table;
    ReadFault fault;
    if (!read_dump(text, format ? *format : detect_dump_format(text), table, fault)) {
        const std::string where = fault.line > 0 ? a.words[0] + ":" + std::to_string(fault.line) : a.words[0];
        return c.error(where + ": " + fault.reason + "; nothing written");
    }
    // The slot image keeps every listed slot in its own entry, unlike the save image that replace
    // writes.
    if (!c.write_output(*output, build_slot_image(table))) return kExitError;
    return kExitOk;
}

// Both tables are loaded before anything is printed, so a bad second file prints no changes.
int diff_command(Command& c, const Arguments& a) {
    if (a.words.size() != 2) return c.usage_error("give two data files");
    ObjectTable first, second;
    if (!c.load_table(a.words[0], first) || !c.load_table(a.words[1], second)) return kExitError;
    // saved_table replaces each table with what a Save would write, so objects that only moved
    // between slots compare equal.
    if (a.has("--packed")) {
        first = saved_table(first);
        second = saved_table(second);
    }
    const std::vector<TableChange> changes = compare_tables(first, second);
    c.out() << format_changes(changes);
    return changes.empty() ? kExitOk : kExitFound;
}

// Reads the raw bytes rather than using load_table: an image that does not parse becomes a problem
// sentence, and the status is kExitFound rather than kExitError.
int check_command(Command& c, const Arguments& a) {
    if (a.words.size() != 1) return c.usage_error("give one data file");
    std::vector<std::uint8_t> bytes;
    if (!c.read_file(a.words[0], bytes)) return kExitError;
    const std::vector<std::string> problems = check_file_image(bytes.data(), bytes.size());
    for (const std::string& p : problems) c.out() << a.words[0] << ": " << p << "\n";
    if (problems.empty()) {
        c.out() << a.words[0] << ": no problems found\n";
        return kExitOk;
    }
    c.out() << a.words[0] << ": " << problems.size() << (problems.size() == 1 ? " problem\n" : " problems\n");
    return kExitFound;
}

int replace_command(Command& c, const Arguments& a) {
    if (a.words.size() != 1) return c.usage_error("give one data file");
    const auto find = a.value("--type");
    if (!find) return c.usage_error("give the type to find with --type A");
    // True both when both options are given and when neither is, so exactly one of them must be
    // given.
    if (a.has("--to") == a.has("--delete")) return c.usage_error("give either --to B or --delete");
    std::string reason;
    ReplaceSettings settings;
    if (!parse_type_word(*find, kTypeListSize, settings.find_type, reason)) return c.usage_error("--type: " + reason);
    settings.delete_found = a.has("--delete");
    // The either/or check above guarantees that --to has a value whenever --delete is absent.
    if (!settings.delete_found && !parse_type_word(*a.value("--to"), kTypeListSize, settings.replace_type, reason))
        return c.usage_error("--to: " + reason);
    // current_tile is set only when --tile is given; otherwise all_tiles makes the replace cover
    // every tile.
    settings.all_tiles = !a.has("--tile");
    if (const auto tile = a.value("--tile"); tile && !parse_tile_word(*tile, settings.current_tile, reason))
        return c.usage_error("--tile: " + reason);

    ObjectTable table;
    if (!c.load_table(a.words[0], table)) return kExitError;
    const int changed = replace_objects(table, settings);
    const std::string scope = settings.all_tiles ? "on all tiles" : "on tile " + describe_tile(settings.current_tile);
    const std::string what = settings.delete_found
                                 ? "deleted " + std::to_string(changed) + " of type " + describe_type(settings.find_type)
                                 : "changed " + std::to_string(changed) + " of type " + describe_type(settings.find_type) +
                                       " to " + describe_type(settings.replace_type);
    const auto output = a.value("-o");
    // With -o, the save image is written even when nothing changed. Without it, an unchanged file
    // is not rewritten.
    if (changed == 0 && !output) {
        c.out() << what << " " << scope << "; " << a.words[0] << " left as it was\n";
        return kExitOk;
    }
    const std::string target = output ? *output : a.words[0];
    if (!c.write_output(target, build_save_image(table))) return kExitError;
    c.out() << what << " " << scope << "; wrote " << target << "\n";
    return kExitOk;
}

// The tile picture in `folder` by the editor's file name; on a system whose file names
// differ by case, a name that differs only by case is found too.
fs::path picture_path(const std::string& folder, int tile) {
    // The exact name is tried first. Then the folder is scanned for a name equal after ASCII
    // lowering. When neither matches, the exact path is returned, so the later read fails with
    // that name.
    const std::string name = ui::tile_picture_file_name(tile);
    const fs::path exact = fs::path(folder) / name;
    std::error_code ec;
    if (fs::exists(exact, ec)) return exact;
    auto lower = [](std::string s) {
        for (char& ch : s)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        return s;
    };
    const std::string wanted = lower(name);
    try {
        // A directory error stops the scan through ec instead of throwing.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (lower(it->path().filename().string()) == wanted) return it->path();
    } catch (const std::exception&) {
        // A name the system cannot give in its code page: not the picture looked for.
    }
    return exact;
}

// A decode failure is prefixed with the path. A read failure keeps the reader's reason as it is.
bool load_picture(const std::string& folder, int tile, pcx::Image& picture, std::string& reason) {
    const fs::path path = picture_path(folder, tile);
    std::vector<std::uint8_t> bytes;
    if (!common::read_whole_file(path.string(), kMaxInputBytes, bytes, reason)) return false;
    if (pcx::decode(bytes.data(), bytes.size(), picture, reason)) return true;
    reason = path.string() + ": " + reason;
    return false;
}

int render_command(Command& c, const Arguments& a) {
    if (a.words.size() != 1) return c.usage_error("give one data file");
    const auto folder = a.value("--pictures");
    if (!folder) return c.usage_error("give the folder of the tile pictures with --pictures DIR");
    if (a.has("--tile") == a.has("--all")) return c.usage_error("give either --tile N or --all");
    const auto output = a.value("-o");
    if (!output) return c.usage_error("give the PNG file to write with -o OUT.png");
    // kNoSelection is kept unless --select is given; the slot must be below kSlotCount.
    int selected = kNoSelection;
    if (const auto s = a.value("--select")) {
        if (a.has("--all")) return c.usage_error("--select goes with --tile");
        if (!parse_number(*s, selected) || selected >= kSlotCount)
            return c.usage_error("--select: the slot is a number 0..63, not \"" + *s + "\"");
    }
    ObjectTable table;
    if (!c.load_table(a.words[0], table)) return kExitError;
    std::string reason;
    pcx::Image image;
    // For one tile, a missing or unreadable picture is an error. With --all it only becomes a grey
    // square with a note.
    if (const auto word = a.value("--tile")) {
        int tile = 0;
        if (!parse_tile_word(*word, tile, reason)) return c.usage_error("--tile: " + reason);
        pcx::Image picture;
        if (!load_picture(*folder, tile, picture, reason)) return c.error(reason);
        image = render_tile(picture, table.tile(tile), selected);
    } else {
        // loaded owns the pictures and must live until render_contact_sheet returns. pictures
        // holds raw pointers into it and stays null for tiles that failed.
        std::vector<std::unique_ptr<pcx::Image>> loaded(kTileCount);
        std::array<const pcx::Image*, kTileCount> pictures{};
        std::array<std::string, kTileCount> notes;
        int missing = 0;
        for (int t = 0; t < kTileCount; ++t) {
            auto picture = std::make_unique<pcx::Image>();
            if (load_picture(*folder, t, *picture, reason)) {
                pictures[static_cast<std::size_t>(t)] = picture.get();
                loaded[static_cast<std::size_t>(t)] = std::move(picture);
                continue;
            }
            ++missing;
            notes[static_cast<std::size_t>(t)] = "no picture: " + ui::tile_picture_file_name(t);
            c.note("tile " + describe_tile(t) + ": " + reason + "; drawn as a grey square");
        }
        image = render_contact_sheet(pictures, notes, table);
        // One summary note after the per-tile notes; the sheet is still written.
        if (missing > 0) c.note(std::to_string(missing) + " of 59 tiles without a picture");
    }
    std::vector<std::uint8_t> png;
    // The PNG is encoded in memory first, so an encoding failure writes nothing.
    if (!encode_png(image, png, reason)) return c.error(*output + ": " + reason);
    if (!c.write_output(*output, png)) return kExitError;
    return kExitOk;
}

// A command's run function and the options parse accepts for it: with_value takes a value, flags
// do not.
struct CommandSpec {
    int (*run)(Command&, const Arguments&);
    std::set<std::string> with_value;
    std::set<std::string> flags;
};

// Built once on first use. Any option not listed for a command is reported as unknown, so "-o" is
// accepted only by build, replace and render.
const std::map<std::string, CommandSpec>& commands() {
    static const std::map<std::string, CommandSpec> table = {
        {"dump", {dump_command, {"--format"}, {"--all"}}},
        {"build", {build_command, {"-o", "--format"}, {}}},
        {"diff", {diff_command, {}, {"--packed"}}},
        {"check", {check_command, {}, {}}},
        {"replace", {replace_command, {"--type", "--to", "--tile", "-o"}, {"--delete"}}},
        {"render", {render_command, {"--pictures", "--tile", "-o", "--select"}, {"--all"}}},
    };
    return table;
}

}  // namespace

int run_kvrtool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << kUsage;
        return kExitError;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        out << kUsage;
        return kExitOk;
    }
    const auto it = commands().find(args[0]);
    if (it == commands().end()) {
        err << "kvrtool: unknown command \"" << args[0] << "\"\n\n" << kUsage;
        return kExitError;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // "--help" or "-h" anywhere after the command wins before parsing, so "kvrtool dump --bogus
    // --help" prints the help rather than an error.
    for (const std::string& a : rest)
        if (a == "--help" || a == "-h") {
            out << kCommandHelp.at(args[0]);
            return kExitOk;
        }
    Command command(args[0], out, err);
    Arguments parsed;
    if (!command.parse(rest, it->second.with_value, it->second.flags, parsed)) return kExitError;
    // Only std::bad_alloc is turned into a message here; any other exception leaves run_kvrtool.
    try {
        return it->second.run(command, parsed);
    } catch (const std::bad_alloc&) {
        // Files are bounded in size, but a contact sheet or a large picture may still not fit.
        return command.error("not enough memory");
    }
}

}  // namespace kvr::tool
