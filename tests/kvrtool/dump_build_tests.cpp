// kvrtool dump and build: round trips in all three formats on the demo file and on edge
// files, hand-written input, and every kind of bad input with its message and no file.
#include <random>

#include "kvrtool_test_support.h"
#include "tools/demo_data/demo_objects.h"
#include "tools/kvrtool/dump.h"
#include "tools/kvrtool/dump_read.h"

namespace kvr::test {
namespace {

// Making the demo table takes a while: once per run.
std::vector<std::uint8_t> demo_image() {
    // Built once from the demo table and returned by value, so each caller gets its own copy.
    static const std::vector<std::uint8_t> image = build_save_image(demo::make_demo_table());
    return image;
}

// Saved by the editor: every slot of every tile in use, types 1..64 and the edges of x, y
// and orientation.
std::vector<std::uint8_t> full_image() {
    // Slot k of each tile gets type k+1 (1..64); orientation is tile*4+k cut to a byte (tile 58,
    // slot 63: 295, stored as 39); x is 0 at slot 0 and 255-k elsewhere (254 at slot 1); y is the
    // tile number.
    ObjectTable t;
    for (int tile = 0; tile < kTileCount; ++tile)
        for (int k = 0; k < kSlotCount; ++k)
            t.object(tile, k) = {static_cast<std::uint8_t>(k + 1), static_cast<std::uint8_t>(tile * 4 + k),
                                 static_cast<std::uint8_t>(k == 0 ? 0 : 255 - k), static_cast<std::uint8_t>(tile), true};
    return build_save_image(t);
}

// Saved by the editor, with types the type list does not name.
std::vector<std::uint8_t> high_types_image() {
    // Built byte by byte with put_object, not from a table, with counts set to match the objects
    // placed.
    std::vector<std::uint8_t> image(kFileSize, 0);
    const int types[] = {73, 90, 128, 200, 255};
    // Tile 7, slots 0..4: types 73 to 255, orientations 0 to 40 in steps of 10.
    for (int i = 0; i < 5; ++i) put_object(image, 7, i, types[i], 10 * i, 20 + i, 30 + i);
    image[count_at(7)] = 5;
    // The last tile, 58, holds one object with every value at 255.
    put_object(image, 58, 0, 255, 255, 255, 255);
    image[count_at(58)] = 1;
    return image;
}

// Not as the editor saves: objects past the count, gaps, a count above 64, counts that
// disagree, values in unused fields and bytes after the table.
std::vector<std::uint8_t> odd_image() {
    // The 100 bytes past the table are 0xEE; the table part is zeroed.
    std::vector<std::uint8_t> image(kFileSize + 100, 0xEE);
    std::fill(image.begin(), image.begin() + kFileSize, 0);
    put_object(image, 0, 0, 17, 64, 10, 20);
    put_object(image, 0, 5, 18, 0, 0, 1);    // past the count of 2, after a gap
    put_object(image, 0, 63, 0, 1, 0, 0);    // only the orientation set
    image[count_at(0)] = 2;
    image[count_at(3)] = 200;                // above 64, and no object at all
    put_object(image, 4, 10, 0, 0, 9, 0);    // only x set
    image[entry_at(4, 10) + 1] = 0x55;       // an unused field
    image[static_cast<std::size_t>(9) * kTileBlockSize + 3] = 0x77;  // unused header byte
    return image;
}

// Any bytes at all.
std::vector<std::uint8_t> noise_image(unsigned seed) {
    // Fixed seeds make each run give the same bytes; a draw that is a multiple of 3 lets the next
    // draw set the byte, so about a third of the bytes get a value and the rest stay zero.
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> image(kFileSize);
    for (auto& b : image) b = static_cast<std::uint8_t>(gen() % 3 == 0 ? gen() : 0);
    return image;
}

class DumpBuild : public ::testing::Test {
protected:
    void SetUp() override { folder_ = test_folder(); }

    // dump --all in `format`, then build: the bytes written.
    std::vector<std::uint8_t> round_trip(const std::vector<std::uint8_t>& image, const std::string& format,
                                         bool all = true) {
        // Fixed names: each call overwrites the in.dat, dump.txt and out.dat of the one before.
        write_bytes(folder_ / "in.dat", image);
        std::vector<std::string> args = {"dump", (folder_ / "in.dat").string(), "--format", format};
        if (all) args.push_back("--all");
        const RunResult dumped = kvrtool(args);
        // EXPECT rather than ASSERT, so a failed step is reported and the caller's loop goes on to
        // the other formats.
        EXPECT_EQ(dumped.status, 0) << dumped.err;
        write_text(folder_ / "dump.txt", dumped.out);
        // build gets no format, so it must tell text, csv and json apart from the dump's content.
        const RunResult built = kvrtool({"build", (folder_ / "dump.txt").string(), "-o", (folder_ / "out.dat").string()});
        EXPECT_EQ(built.status, 0) << built.err;
        return read_bytes(folder_ / "out.dat");
    }

    fs::path folder_;
};

TEST_F(DumpBuild, FilesTheEditorSavesComeBackByteForByte) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> image;
    } files[] = {{"demo", demo_image()},
                 {"every slot in use", full_image()},
                 {"every slot empty", std::vector<std::uint8_t>(kFileSize, 0)},
                 {"types above 72", high_types_image()}};
    for (const auto& f : files) {
        for (const char* format : {"text", "csv", "json"}) {
            // With --all the dump holds every slot and every count line.
            EXPECT_TRUE(round_trip(f.image, format) == f.image) << f.name << ", " << format;
            // Without --all the objects alone say the same for a file saved by the editor.
            EXPECT_TRUE(round_trip(f.image, format, false) == f.image) << f.name << ", " << format << ", objects only";
        }
    }
}

TEST_F(DumpBuild, AnyFullSizeFileGivesTheTableItsLoadGives) {
    // These files are not as a Save writes them, so only the loaded table must survive; the 100
    // bytes past odd_image's table are dropped and the output is kFileSize long.
    std::vector<std::vector<std::uint8_t>> files = {odd_image(), noise_image(1), noise_image(2)};
    for (std::size_t i = 0; i < files.size(); ++i) {
        const ObjectTable expected = load(files[i]);
        for (const char* format : {"text", "csv", "json"}) {
            const std::vector<std::uint8_t> out = round_trip(files[i], format);
            ASSERT_EQ(out.size(), kFileSize);
            EXPECT_EQ(load(out), expected) << "file " << i << ", " << format;
        }
    }
}

TEST_F(DumpBuild, TextDumpListsObjectsInOrderWithNamesInQuotes) {
    std::vector<std::uint8_t> image(kFileSize, 0);
    put_object(image, 2, 9, 1, 64, 12, 34);      // "Oil plant": a name with a blank
    put_object(image, 2, 3, 200, 0, 255, 0);     // no name
    put_object(image, 0, 0, 70, 192, 1, 2);      // the main list's name, not the dialog's
    // Counts 2 for tile 2 and 1 for tile 0, matching the objects placed.
    image[count_at(2)] = 2;
    image[count_at(0)] = 1;
    write_bytes(folder_ / "in.dat", image);
    const RunResult r = kvrtool({"dump", (folder_ / "in.dat").string()});
    ASSERT_EQ(r.status, 0);
    std::istringstream lines(r.out);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) got.push_back(line);
    // A header and the three objects; empty slots are not listed without --all.
    ASSERT_EQ(got.size(), 4u) << r.out;
    EXPECT_EQ(got[0].substr(0, 6), "# tile");
    // Tile then slot order, whatever the file order.
    EXPECT_NE(got[1].find("\"Field8\""), std::string::npos);
    EXPECT_NE(got[1].find("\"People Milling\""), std::string::npos);
    EXPECT_NE(got[2].find(" 3 yes 200 "), std::string::npos) << got[2];
    // No quote follows "200": a type without a name gets no quoted name.
    EXPECT_EQ(got[2].find('"', got[2].find("200")), std::string::npos) << "type 200 has no name: " << got[2];
    EXPECT_NE(got[3].find("\"Oil plant\""), std::string::npos);
    // Fixed columns: every record line is as long as the others.
    EXPECT_EQ(got[1].size(), got[2].size());
    EXPECT_EQ(got[2].size(), got[3].size());

    // With every slot: each tile's count line comes right before its slot 0.
    const std::string all = kvrtool({"dump", (folder_ / "in.dat").string(), "--all"}).out;
    std::istringstream all_lines(all);
    std::vector<std::string> rows;
    for (std::string line; std::getline(all_lines, line);) rows.push_back(line);
    // One header line, then for each tile a count line and kSlotCount slot lines.
    ASSERT_EQ(rows.size(), 1u + kTileCount * (1u + kSlotCount));
    for (int t = 0; t < kTileCount; ++t) {
        const std::string& count_line = rows[1 + static_cast<std::size_t>(t) * (1 + kSlotCount)];
        EXPECT_NE(count_line.find(" count "), std::string::npos) << count_line;
        // The count is the line's last character: 2 for tile 2, 1 for tile 0, 0 elsewhere, all
        // single digits.
        EXPECT_EQ(count_line.back(), t == 2 ? '2' : t == 0 ? '1' : '0') << count_line;
        // The first 12 characters of the count line match those of slot 0's line, so the tile
        // columns line up.
        EXPECT_EQ(rows[2 + static_cast<std::size_t>(t) * (1 + kSlotCount)].substr(0, 12), count_line.substr(0, 12));
    }
}

TEST_F(DumpBuild, JsonIsAnArrayOfTilesAndCsvHasAHeaderRow) {
    write_bytes(folder_ / "in.dat", demo_image());
    const std::string json = kvrtool({"dump", (folder_ / "in.dat").string(), "--format", "json"}).out;
    EXPECT_EQ(json.front(), '[');
    // One line per tile, each starting "  {\"tile\": ".
    EXPECT_EQ(count_lines(json, "  {\"tile\": "), static_cast<std::size_t>(kTileCount));
    EXPECT_EQ(json.find("\"count\""), std::string::npos) << "counts only with --all";
    const std::string csv = kvrtool({"dump", (folder_ / "in.dat").string(), "--format", "csv", "--all"}).out;
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "tile,tile_name,slot,in_use,type,type_name,x,y,orientation,count");
    // One row per slot, plus the header row.
    EXPECT_EQ(count_lines(csv, "") - 1, static_cast<std::size_t>(kTileCount * kSlotCount));
}

TEST_F(DumpBuild, HandWrittenTextReadsAsTheWrittenLayoutDoes) {
    write_bytes(folder_ / "in.dat", odd_image());
    const std::string written = kvrtool({"dump", (folder_ / "in.dat").string(), "--all"}).out;
    ObjectTable expected;
    tool::ReadFault fault;
    // The reference table is the tool's own text read back.
    ASSERT_TRUE(tool::read_dump(written, tool::DumpFormat::Text, expected, fault)) << fault.reason;
    // The same lines with other spacing, tabs, CR LF ends and blank lines.
    std::string respaced;
    std::istringstream in(written);
    for (std::string line; std::getline(in, line);) {
        std::string squeezed;
        for (char c : line)
            if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += c;
        respaced += "\t" + squeezed + " \r\n\n";
    }
    ObjectTable table;
    ASSERT_TRUE(tool::read_dump(respaced, tool::DumpFormat::Text, table, fault)) << fault.line << ": " << fault.reason;
    EXPECT_EQ(table, expected);

    // Numbers alone, names alone, and bare one-word names all say the same.
    const std::string short_forms =
        "# written by hand\n"
        "0 0 yes 17 120 45 64\n"
        "\"Grass\" 1 yes \"Oil plant\" 1 2 3\n"
        "Water 2 yes Flak 4 5 6\n"
        "3 \"Coast1\" 3 no 0 \"???\" 0 0 0\n"
        "3 count 9\n";
    ASSERT_TRUE(tool::read_dump(short_forms, tool::DumpFormat::Text, table, fault)) << fault.line << ": " << fault.reason;
    // Saved by a Windows text editor with a byte order mark: the same.
    ObjectTable marked;
    // The byte order mark before the first line must be skipped.
    ASSERT_TRUE(tool::read_dump("\xEF\xBB\xBF" + short_forms, tool::DumpFormat::Text, marked, fault)) << fault.reason;
    EXPECT_EQ(marked, table);
    // Format detection skips the mark too: '[' after it still means JSON.
    EXPECT_EQ(tool::detect_dump_format("\xEF\xBB\xBF[]"), tool::DumpFormat::Json);
    EXPECT_EQ(table.object(0, 0), (ObjectRecord{17, 64, 120, 45, true}));
    EXPECT_EQ(table.object(1, 1), (ObjectRecord{1, 3, 1, 2, true}));
    EXPECT_EQ(table.object(2, 2), (ObjectRecord{17, 6, 4, 5, true}));
    EXPECT_EQ(table.tile(0).object_count, 1);  // not given: the objects in use
    EXPECT_EQ(table.tile(3).object_count, 9);  // given
    EXPECT_EQ(table.tile(4).object_count, 0);
}

// text is appended after the good lines; line is the line number the message must carry.
struct BadInput {
    const char* text;
    int line;
    const char* reason;  // a part of the message
};

TEST_F(DumpBuild, BadInputIsReportedByLineAndNothingIsWritten) {
    const std::string good = "# header\n0 \"Field8\" 0 yes 17 \"Flak\" 1 2 3\n";
    const BadInput cases[] = {
        {"59 \"Field8\" 1 yes 17 1 2 3\n", 3, "tile 59 is outside 0..58"},
        {"\"Feld8\" 1 yes 17 1 2 3\n", 3, "unknown tile \"Feld8\""},
        {"1 \"Field8\" 1 yes 17 1 2 3\n", 3, "tile 1 is \"Grass\", not \"Field8\""},
        {"0 64 yes 17 1 2 3\n", 3, "slot 64 is outside 0..63"},
        {"0 1 yes Flk 1 2 3\n", 3, "\"Flk\" is neither a type number nor a type name"},
        {"0 1 yes \"Tree\" 1 2 3\n", 3, "stands for 32, 34, 36 and 38"},
        {"0 1 yes 256 1 2 3\n", 3, "type 256 is outside 0..255"},
        {"0 1 yes 17 \"Tree\" 1 2 3\n", 3, "type 17 is \"Flak\", not \"Tree\""},
        {"0 1 yes 17 256 2 3\n", 3, "x 256 is outside 0..255"},
        {"0 1 yes 17 1 300 3\n", 3, "y 300 is outside 0..255"},
        {"0 1 yes 17 1 2 999\n", 3, "orientation 999 is outside 0..255"},
        {"0 1 yes 17 1 two 3\n", 3, "y \"two\" is not a number"},
        {"0 1 yes 17 1 2\n", 3, "the line ends before its orientation"},
        {"0 1 yes 17 1 2 3 4\n", 3, "unexpected \"4\" after the orientation"},
        {"0 1 maybe 17 1 2 3\n", 3, "yes or no"},
        {"0 1 no 17 1 2 3\n", 3, "not in use but holds values"},
        {"\n\"Field8\" 0 yes 1 1 1 1\n", 4, "tile 0 slot 0 is given twice (first on line 2)"},
        {"0 count 3\n0 count 4\n", 4, "the count of tile 0 is given twice (first on line 3)"},
        {"0 count 256\n", 3, "count 256 is outside 0..255"},
        {"hello world\n", 3, "not a record"},
        {"0 \"Field8 1 yes 17 1 2 3\n", 3, "not closed"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.text);
        write_text(folder_ / "bad.txt", good + c.text);
        const RunResult r = kvrtool({"build", (folder_ / "bad.txt").string(), "-o", (folder_ / "out.dat").string()});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find((folder_ / "bad.txt").string() + ":" + std::to_string(c.line) + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // A failed build leaves neither the output nor its partial file behind.
        EXPECT_FALSE(fs::exists(folder_ / "out.dat"));
        EXPECT_FALSE(fs::exists(folder_ / "out.dat.kvrtool-partial"));
    }
}

TEST_F(DumpBuild, BadCsvAndJsonAreReportedByLineToo) {
    // No good prefix here, so the line numbers count from the first line of the text; a header may
    // leave out name columns, and a count repeated on each row of a tile must agree.
    const BadInput cases[] = {
        {"tile,tile_name,slot,in_use,type,type_name,x,y,orientation\n0,Field8,0,yes,17,Flak,1,2\n", 2, "8 fields where the header has 9"},
        {"tile,slot,in_use,type,x,y\n", 1, "no column \"orientation\""},
        {"tile,slot,in_use,type,x,y,orientation,colour\n", 1, "unknown column \"colour\""},
        {"tile,slot,in_use,type,x,y,orientation\n0,1,yes,17,1,2,3\n0,1,yes,18,1,2,3\n", 3, "given twice (first on line 2)"},
        {"tile,slot,in_use,type,x,y,orientation,count\n0,1,yes,17,1,2,3,1\n0,2,yes,17,1,2,3,2\n", 3, "is 2 here but 1 on line 2"},
        {"tile,tile_name,slot,in_use,type,x,y,orientation\n0,Grass,1,yes,17,1,2,3\n", 2, "tile 0 is \"Field8\", not \"Grass\""},
        {"[\n  {\"tile\": 0, \"objects\": [\n    {\"slot\": 1, \"in_use\": true, \"type\": 17, \"x\": 1, \"y\": 2}\n  ]}\n]\n", 3,
         "without \"orientation\""},
        {"[\n  {\"tile\": 0, \"objects\": [\n    {\"slot\": 1, \"in_use\": true, \"type\": 17, \"x\": 1.5, \"y\": 2, \"orientation\": 0}\n]}]", 3,
         "x 1.5 is not a whole number"},
        {"[\n  {\"tile\": 0, \"colour\": 3}\n]", 2, "unknown key \"colour\""},
        {"[\n  {\"tile\": 0,\n   \"objects\": [}\n]", 3, "unexpected '}'"},
        {"[\n  {\"name\": \"Nowhere\"}\n]", 2, "unknown tile \"Nowhere\""},
        {"[\n  {\"tile\": 0, \"objects\": [{\"slot\": 0, \"in_use\": true, \"type_name\": \"Trees\", \"x\": 1, \"y\": 1, \"orientation\": 1}]}\n]", 2,
         "stands for 33, 35, 37 and 39"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.text);
        // No file extension, so the format has to come from the content.
        write_text(folder_ / "bad", c.text);
        const RunResult r = kvrtool({"build", (folder_ / "bad").string(), "-o", (folder_ / "out.dat").string()});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find((folder_ / "bad").string() + ":" + std::to_string(c.line) + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(folder_ / "out.dat"));
    }
}

TEST_F(DumpBuild, AFailedBuildLeavesAnOldFileAlone) {
    const std::vector<std::uint8_t> old = demo_image();
    write_bytes(folder_ / "out.dat", old);
    // The same slot twice fails the build.
    write_text(folder_ / "bad.txt", "0 0 yes 17 1 2 3\n0 0 yes 17 1 2 3\n");
    EXPECT_EQ(kvrtool({"build", (folder_ / "bad.txt").string(), "-o", (folder_ / "out.dat").string()}).status, 2);
    // The old file stays byte for byte.
    EXPECT_TRUE(read_bytes(folder_ / "out.dat") == old);
    // A good build replaces it whole.
    write_text(folder_ / "good.txt", "0 0 yes 17 1 2 3\n");
    ASSERT_EQ(kvrtool({"build", (folder_ / "good.txt").string(), "-o", (folder_ / "out.dat").string()}).status, 0);
    const ObjectTable built = load(read_bytes(folder_ / "out.dat"));
    // Text gives x, y, then orientation, while the record holds orientation second: "17 1 2 3" is
    // {17, 3, 1, 2}.
    EXPECT_EQ(built.object(0, 0), (ObjectRecord{17, 3, 1, 2, true}));
    EXPECT_EQ(built.tile(0).object_count, 1);
    EXPECT_FALSE(built.object(0, 1).in_use);
}

TEST_F(DumpBuild, UnreadableInputAndUnwritableOutputNameTheFile) {
    // Read failures name the file in err, with status 2.
    RunResult r = kvrtool({"dump", (folder_ / "absent.dat").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find((folder_ / "absent.dat").string()), std::string::npos);
    write_bytes(folder_ / "short.dat", std::vector<std::uint8_t>(1000, 0));
    r = kvrtool({"dump", (folder_ / "short.dat").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("short.dat: the file holds 1000 bytes"), std::string::npos) << r.err;
    write_text(folder_ / "good.txt", "0 0 yes 17 1 2 3\n");
    // A folder that does not exist makes the output unwritable, and the message names the file.
    r = kvrtool({"build", (folder_ / "good.txt").string(), "-o", (folder_ / "no-such-folder" / "out.dat").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("out.dat: cannot be written"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kvr::test
