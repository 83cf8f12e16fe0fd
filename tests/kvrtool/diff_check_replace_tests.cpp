// kvrtool diff, check and replace on files made for the purpose.
#include "kvrtool_test_support.h"
#include "tools/demo_data/demo_objects.h"
#include "tools/kvrtool/dump.h"
#include "tools/kvrtool/dump_read.h"

namespace kvr::test {
namespace {

class KvrtoolCommands : public ::testing::Test {
protected:
    // Runs before each test, so folder_ is set before any file() or path() call builds a name
    // inside it.
    void SetUp() override { folder_ = test_folder(); }
    // Writes the bytes before returning the path, so the string handed to kvrtool names a file
    // that already exists; path() below only builds the name, for outputs and for files that must
    // be absent.
    std::string file(const std::string& name, const std::vector<std::uint8_t>& image) {
        write_bytes(folder_ / name, image);
        return (folder_ / name).string();
    }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    fs::path folder_;
};

// The image as build_save_image writes it, the form a file has after a Save, used where a result
// is compared with such a file.
std::vector<std::uint8_t> saved(const ObjectTable& t) { return build_save_image(t); }

// Each slot in its own entry, each count the number of slots in use.
std::vector<std::uint8_t> counted_image(ObjectTable t) {
    // Counts follow the in_use flags, so a diff shows count changes only where objects come or go:
    // tile 9 with one object at slot 4 gets count 1, and 0 once it is removed.
    for (int tile = 0; tile < kTileCount; ++tile) {
        int n = 0;
        // in_use adds 0 or 1 per slot; the table is taken by value, so the caller's counts stay as
        // they were.
        for (int k = 0; k < kSlotCount; ++k) n += t.object(tile, k).in_use;
        t.tile(tile).object_count = static_cast<std::uint8_t>(n);
    }
    // build_slot_image, not build_save_image, so each object keeps the slot the table gives it.
    return build_slot_image(t);
}

// Making the demo table takes a while: once per run.
const std::vector<std::uint8_t>& demo_image() {
    // Built at the first call and returned by const reference after that; callers that change
    // bytes copy it first, as noisy does.
    static const std::vector<std::uint8_t> image = build_save_image(demo::make_demo_table());
    return image;
}

// Splits text at '\n' with the newline dropped; a last line without a newline is still kept, and
// empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// --- diff -----------------------------------------------------------------------------------

TEST_F(KvrtoolCommands, DiffOfEqualFilesSaysSoAndExitsZero) {
    const std::string a = file("a.dat", demo_image());
    std::vector<std::uint8_t> noisy = demo_image();
    // The diff must list nothing for this byte: a difference in the file that does not reach the
    // loaded table is not a difference.
    noisy[entry_at(5, 0) + 40] = 0x99;  // a byte the editor never reads
    const std::string b = file("b.dat", noisy);
    // Status 0 means the tables are equal; the tests below give 1 for differences and 2 for
    // errors.
    const RunResult r = kvrtool({"diff", a, b});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(lines_of(r.out).back(), "# 0 added, 0 removed, 0 changed");
    // Every line starts with '#', so no record line is printed, only the header and the summary.
    EXPECT_EQ(count_lines(r.out, "#"), lines_of(r.out).size()) << "nothing but the header and the summary";
}

TEST_F(KvrtoolCommands, DiffListsAddedRemovedAndChangedPerTileAndSlot) {
    ObjectTable a;
    // Fields are type, orientation, x, y, in_use: tile 3 slot 0 holds type 17, orientation 0, at x
    // 10, y 10.
    a.object(3, 0) = {17, 0, 10, 10, true};
    a.object(3, 1) = {18, 0, 20, 20, true};
    a.object(9, 4) = {1, 64, 30, 30, true};
    // b starts as a copy, so only the three marked edits differ.
    ObjectTable b = a;
    b.object(3, 1).x = 21;                      // changed
    b.object(9, 4) = ObjectRecord{};            // removed
    b.object(12, 7) = {32, 128, 40, 40, true};  // added
    const std::string pa = file("a.dat", counted_image(a));
    const std::string pb = file("b.dat", counted_image(b));
    const RunResult r = kvrtool({"diff", pa, pb});
    EXPECT_EQ(r.status, 1);
    // Output runs in tile order: a change is a '<' line from a and a '>' line from b, a removal
    // '-', an addition '+'. Tile 3 keeps count 2, so it gets no count lines; tile 9 goes from 1 to
    // 0 and tile 12 from 0 to 1, which makes the two count changes in the summary.
    const std::vector<std::string> expected = {
        "< " + tool::text_record(3, 1, a.object(3, 1)),
        "> " + tool::text_record(3, 1, b.object(3, 1)),
        "< " + tool::text_count_record(9, 1),  // a tile's count before its slots
        "> " + tool::text_count_record(9, 0),
        "- " + tool::text_record(9, 4, a.object(9, 4)),
        "< " + tool::text_count_record(12, 0),
        "> " + tool::text_count_record(12, 1),
        "+ " + tool::text_record(12, 7, b.object(12, 7)),
        "# 1 added, 1 removed, 1 changed, 2 object counts changed",
    };
    const std::vector<std::string> lines = lines_of(r.out);
    // One more line than expected for the '#' header in lines[0].
    ASSERT_EQ(lines.size(), expected.size() + 1) << r.out;
    EXPECT_EQ(lines[0][0], '#');
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i + 1], expected[i]);
    // Each listed line is a dump line: build reads it back (past its marker).
    ObjectTable back;
    tool::ReadFault fault;
    // lines[8] is the '+' line for tile 12 slot 7; substr(2) drops "+ ", and the rest must read as
    // a text dump record.
    EXPECT_TRUE(tool::read_dump(lines[8].substr(2), tool::DumpFormat::Text, back, fault)) << fault.reason;
    EXPECT_EQ(back.object(12, 7), b.object(12, 7));
}

TEST_F(KvrtoolCommands, PackedDiffIgnoresObjectsThatOnlyMovedSlots) {
    ObjectTable a;
    a.object(0, 0) = {5, 1, 2, 3, true};
    a.object(0, 1) = {6, 1, 2, 3, true};
    // Both tiles get count 2, so slot positions are the only difference.
    a.tile(0).object_count = 2;
    ObjectTable b;
    b.object(0, 10) = {5, 1, 2, 3, true};
    b.object(0, 40) = {6, 1, 2, 3, true};
    b.tile(0).object_count = 2;
    const std::string pa = file("a.dat", build_slot_image(a));
    const std::string pb = file("b.dat", build_slot_image(b));
    // Compared slot by slot, slots 0 and 1 against 10 and 40 differ: status 1.
    EXPECT_EQ(kvrtool({"diff", pa, pb}).status, 1);
    const RunResult packed = kvrtool({"diff", pa, pb, "--packed"});
    // With --packed the objects of a tile are lined up in slot order with the gaps closed, so a's
    // 0,1 and b's 10,40 match.
    EXPECT_EQ(packed.status, 0) << packed.out;
    // Order matters to a Save: swapped objects differ even packed.
    b.object(0, 10).type = 6;
    b.object(0, 40).type = 5;
    write_bytes(folder_ / "b.dat", build_slot_image(b));
    const RunResult swapped = kvrtool({"diff", pa, pb, "--packed"});
    EXPECT_EQ(swapped.status, 1);
    // One '<' line for each of the two packed positions whose object changed.
    EXPECT_EQ(count_lines(swapped.out, "< "), 2u) << swapped.out;
}

TEST_F(KvrtoolCommands, DiffOfAFileThatCannotBeLoadedIsAnError) {
    const std::string a = file("a.dat", saved(ObjectTable{}));
    // One byte short of kFileSize; the message gives that size, 303259, one less than the 303260
    // that check names below.
    const std::string b = file("b.dat", std::vector<std::uint8_t>(kFileSize - 1, 0));
    const RunResult r = kvrtool({"diff", a, b});
    // A file that cannot be loaded is an error (2), not a difference.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(b + ": the file holds 303259 bytes"), std::string::npos) << r.err;
    // One file alone is a usage error, also status 2.
    EXPECT_EQ(kvrtool({"diff", a}).status, 2);
}

// --- check ----------------------------------------------------------------------------------

TEST_F(KvrtoolCommands, CheckPassesWhatTheEditorSaves) {
    const std::string f = file("demo.dat", demo_image());
    const RunResult r = kvrtool({"check", f});
    EXPECT_EQ(r.status, 0);
    // A file written by build_save_image must give exactly one line, and no problem count.
    EXPECT_EQ(r.out, f + ": no problems found\n");
}

TEST_F(KvrtoolCommands, CheckReportsEachThingAGameWouldTripOver) {
    // Seven zero bytes past the table give the last problem; all other bytes are zero, so only the
    // planted faults show.
    std::vector<std::uint8_t> image(kFileSize + 7, 0);
    // put_object takes image, tile, slot, type and orientation, then the two coordinates.
    put_object(image, 1, 0, 17, 0, 5, 5);
    put_object(image, 1, 1, 17, 0, 6, 6);
    // Two objects under count 1 give two problems: the mismatch, and slot 1 past the count.
    image[count_at(1)] = 1;                 // one object past the count
    // Tile 2 holds no object, yet only the above-64 problem is listed for it, not a mismatch:
    // eight messages in all, matching the eight-problem total.
    image[count_at(2)] = 65;                // above 64
    // 73 is one past the type list's 0..72.
    put_object(image, 4, 0, 73, 0, 1, 1);   // a type the list does not name
    image[count_at(4)] = 1;
    // Slot 3 in use with count 1 and slots 0..2 empty gives two problems: past the count, and the
    // gap a Save closes.
    put_object(image, 6, 3, 1, 0, 1, 1);    // a gap below it
    image[count_at(6)] = 1;
    // Three stray bytes on tile 8 count as one problem: byte 20 of slot 2's entry, byte 79 of slot
    // 9's, and the first byte of the tile's block, its header.
    image[entry_at(8, 2) + 20] = 1;         // unused fields
    image[entry_at(8, 9) + 79] = 1;
    image[static_cast<std::size_t>(8) * kTileBlockSize] = 1;
    const std::string f = file("odd.dat", image);
    const RunResult r = kvrtool({"check", f});
    EXPECT_EQ(r.status, 1);
    const std::string expected[] = {
        "tile 1 \"Grass\": object count 1, but 2 objects are in use",
        "tile 1 \"Grass\": in use past the object count 1: slot 1",
        "tile 2 \"Water\": object count 65 is above 64",
        "tile 4 \"Coast3\": slot 0: type 73 is not in the type list (0..72)",
        "tile 6 \"Field1\": in use past the object count 1: slot 3",
        "tile 6 \"Field1\": empty slots below objects in use; a Save moves slot 3 down",
        "tile 8 \"Field5\": 3 non-zero bytes in fields the editor does not read (the header and slots 2, 9)",
        "7 bytes after the 303260 of the table",
    };
    // Each message follows the file path and ": ", in any order within the output.
    for (const std::string& e : expected) EXPECT_NE(r.out.find(f + ": " + e), std::string::npos) << e << "\n" << r.out;
    // The last line counts the problems: 8, one per expected message.
    EXPECT_EQ(lines_of(r.out).back(), f + ": 8 problems");
}

TEST_F(KvrtoolCommands, CheckOfAShortFileReportsTheSize) {
    // A file far below kFileSize is a problem check reports (status 1); a file that is not there
    // is an error (status 2).
    const std::string f = file("short.dat", std::vector<std::uint8_t>(5140, 0));
    const RunResult r = kvrtool({"check", f});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("holds 5140 bytes; a KVR_ZPL.DAT file holds 303260"), std::string::npos) << r.out;
    EXPECT_EQ(kvrtool({"check", path("absent.dat")}).status, 2);
}

// --- replace --------------------------------------------------------------------------------

ObjectTable replace_sample() {
    // Tile 0 has type 17 at slots 0 and 2 around an 18; tile 5 has a 17 then a type 1, both with
    // orientation 9.
    ObjectTable t;
    t.object(0, 0) = {17, 0, 1, 1, true};
    t.object(0, 1) = {18, 0, 2, 2, true};
    t.object(0, 2) = {17, 0, 3, 3, true};
    t.object(5, 0) = {17, 9, 4, 4, true};
    t.object(5, 1) = {1, 9, 5, 5, true};
    // Counts 3 and 2 match the objects placed, so saved() gives the file a Save writes.
    for (int tile : {0, 5}) t.tile(tile).object_count = tile == 0 ? 3 : 2;
    return t;
}

TEST_F(KvrtoolCommands, ReplaceChangesTheTypeOnOneTileOrAll) {
    const std::string f = file("in.dat", saved(replace_sample()));
    // Type by name, target by number, limited to tile 0, and written to -o.
    RunResult r = kvrtool({"replace", f, "--type", "Flak", "--to", "18", "--tile", "0", "-o", path("one.dat")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Both type-17 objects of tile 0 change, and the message names both types from the list.
    EXPECT_NE(r.out.find("changed 2 of type 17 \"Flak\" to 18 \"Light flak\" on tile 0 \"Field8\""), std::string::npos) << r.out;
    ObjectTable one = load(read_bytes(path("one.dat")));
    EXPECT_EQ(one.object(0, 0).type, 18);
    EXPECT_EQ(one.object(0, 2).type, 18);
    // Only the type changes; x stays.
    EXPECT_EQ(one.object(0, 2).x, 3);
    EXPECT_EQ(one.object(5, 0).type, 17);  // another tile
    EXPECT_TRUE(read_bytes(path("in.dat")) == saved(replace_sample())) << "the input stays as it was with -o";

    // Without --tile every tile is changed, and without -o the input file itself is rewritten, as
    // the load of f next shows.
    r = kvrtool({"replace", f, "--type", "17", "--to", "Oil plant"});
    ASSERT_EQ(r.status, 0) << r.err;
    const ObjectTable all = load(read_bytes(f));
    // All three type-17 objects on both tiles are now type 1; the 18 at tile 0 slot 1 stays.
    for (auto [tile, slot] : {std::pair{0, 0}, {0, 2}, {5, 0}}) EXPECT_EQ(all.object(tile, slot).type, 1) << tile << "/" << slot;
    EXPECT_EQ(all.object(0, 1).type, 18);
}

TEST_F(KvrtoolCommands, ReplaceDeletesAndWritesWhatSaveWrites) {
    ObjectTable t = replace_sample();
    // Slot image plus a stray byte in tile 0 slot 1's entry, so the output can be checked against
    // an image that is zero everywhere else.
    std::vector<std::uint8_t> image = build_slot_image(t);
    image[entry_at(0, 1) + 50] = 0x42;  // dropped by any Save
    const std::string f = file("in.dat", image);
    // Deleting type 17 leaves tile 0 only its 18 at slot 1, and tile 5 only its type 1 at slot 1.
    const RunResult r = kvrtool({"replace", f, "--type", "17", "--delete", "-o", path("out.dat")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::uint8_t> out = read_bytes(path("out.dat"));
    // Packed from slot 0, counts recomputed, unused bytes zero: tile 0 keeps only its type 18.
    std::vector<std::uint8_t> expected(kFileSize, 0);
    put_object(expected, 0, 0, 18, 0, 2, 2);
    expected[count_at(0)] = 1;
    put_object(expected, 5, 0, 1, 9, 5, 5);
    expected[count_at(5)] = 1;
    // Whole-file compare: both survivors sit at slot 0, both counts are 1, and the 0x42 is gone.
    EXPECT_TRUE(out == expected);
}

TEST_F(KvrtoolCommands, ReplaceThatFindsNothingLeavesTheFileAlone) {
    std::vector<std::uint8_t> image = saved(replace_sample());
    // A rewrite would zero this byte, so the equality at the end shows the file was not written at
    // all.
    image[entry_at(3, 3) + 70] = 0x42;
    const std::string f = file("in.dat", image);
    // The sample holds no type 72 object.
    const RunResult r = kvrtool({"replace", f, "--type", "72", "--delete"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("deleted 0 of type 72"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("left as it was"), std::string::npos) << r.out;
    EXPECT_TRUE(read_bytes(f) == image);
}

TEST_F(KvrtoolCommands, ReplaceRefusesTypesOutsideTheDialogsLists) {
    const std::string f = file("in.dat", saved(replace_sample()));
    // In order: source type outside the list, target outside, --to with --delete, neither of them,
    // no --type, "Trees" (a name that stands for several types), tile 59 outside 0..58, and an
    // unknown option.
    const std::vector<std::vector<std::string>> bad = {
        {"replace", f, "--type", "73", "--to", "1"},
        {"replace", f, "--type", "17", "--to", "90"},
        {"replace", f, "--type", "17", "--to", "1", "--delete"},
        {"replace", f, "--type", "17"},
        {"replace", f, "--to", "1"},
        {"replace", f, "--type", "Trees", "--delete"},
        {"replace", f, "--type", "17", "--delete", "--tile", "59"},
        {"replace", f, "--type", "17", "--delete", "--bogus"},
    };
    for (const auto& args : bad) {
        const RunResult r = kvrtool(args);
        // args[2] and args[3] tell in a failure which case it was.
        EXPECT_EQ(r.status, 2) << args[2] << " " << args[3];
        EXPECT_FALSE(r.err.empty());
    }
    // No refused run may have touched the input.
    EXPECT_TRUE(read_bytes(f) == saved(replace_sample()));
}

// --- the command line -----------------------------------------------------------------------

TEST_F(KvrtoolCommands, HelpForTheToolAndEachCommand) {
    RunResult r = kvrtool({"--help"});
    EXPECT_EQ(r.status, 0);
    // Each command appears in the top-level help indented two blanks with a blank after it, and
    // its own --help starts with its usage line.
    for (const char* c : {"dump", "build", "diff", "check", "replace", "render"}) {
        EXPECT_NE(r.out.find(std::string("  ") + c + " "), std::string::npos) << c;
        const RunResult one = kvrtool({c, "--help"});
        EXPECT_EQ(one.status, 0);
        // rfind with start position 0 returns 0 only for a prefix match.
        EXPECT_EQ(one.out.rfind(std::string("usage: kvrtool ") + c, 0), 0u) << one.out;
    }
    // No arguments: usage goes to err, status 2.
    r = kvrtool({});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
    r = kvrtool({"frobnicate"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("unknown command \"frobnicate\""), std::string::npos);
    // "a" does not exist, yet the option error is what gets reported.
    r = kvrtool({"dump", "a", "--format", "xml"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("unknown format \"xml\""), std::string::npos);
    r = kvrtool({"dump", "a", "--all", "--all"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--all is given twice"), std::string::npos);
}

}  // namespace
}  // namespace kvr::test
