// The editor's portable UI pieces: vocabularies, picture file names, marker pictures,
// marker geometry, the remembered folder, the data file reader and the command line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "editor/data/kvr_file.h"
#include "editor/ui/box_value.h"
#include "editor/ui/command_line.h"
#include "editor/ui/data_file_io.h"
#include "editor/ui/marker_geometry.h"
#include "editor/ui/marker_pictures.h"
#include "editor/ui/pcxdir_file.h"
#include "editor/ui/vocabularies.h"

namespace fs = std::filesystem;
using namespace kvr::ui;

namespace {

// Gives each test its own empty folder. KVR_TMP, when set, replaces the system temp folder as the
// base. Any folder left from an earlier run is removed before it is made again, so files such as
// an old pcxdir.txt cannot carry over into a test.
fs::path temp_folder(const std::string& name) {
    const char* base = std::getenv("KVR_TMP");
    fs::path folder = fs::path(base ? base : fs::temp_directory_path().string()) / ("ui_core_" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Writes the bytes exactly as given. Binary mode stops the stream from turning a 10 byte into CR
// LF on Windows. A file that cannot be opened is not reported here; the test finds out from what
// it reads back.
void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// --- vocabularies ------------------------------------------------------------------------------

TEST(Vocabularies, TypeNamesCarryTheirCodeWithoutLeadingZeros) {
    // The list is indexed by the object type code, so its size is the number of codes, 0 through
    // 72.
    ASSERT_EQ(ObjectTypeNames.size(), 73u);
    size_t longest = 0;
    for (int code = 0; code < 73; ++code) {
        const std::string entry = ObjectTypeNames[static_cast<size_t>(code)];
        // rfind from position 0 can only match at the start, so this checks that the entry begins
        // with its code in plain decimal and then " - ". For example, code 9 must give "9 - ", not
        // "09 - ".
        EXPECT_EQ(entry.rfind(std::to_string(code) + " - ", 0), 0u) << entry;
        longest = std::max(longest, entry.size());
    }
    // 25 is the length of "26 - Airfield ammo bunker", so no entry may be longer than that one.
    EXPECT_EQ(longest, 25u);
    EXPECT_STREQ(ObjectTypeNames[0], "0 - ???");
    EXPECT_STREQ(ObjectTypeNames[9], "9 - U-boat pen");
    EXPECT_STREQ(ObjectTypeNames[26], "26 - Airfield ammo bunker");
    EXPECT_STREQ(ObjectTypeNames[58], "58 - Church");
    EXPECT_STREQ(ObjectTypeNames[69], "69 - Parachutist");
    EXPECT_STREQ(ObjectTypeNames[70], "70 - People Milling");
    EXPECT_STREQ(ObjectTypeNames[71], "71 - People Marching");
    EXPECT_STREQ(ObjectTypeNames[72], "72 - Destroyer");
    // Names that stand under several codes keep one entry per code.
    for (int code : {32, 34, 36, 38}) EXPECT_STREQ(ObjectTypeNames[static_cast<size_t>(code)], (std::to_string(code) + " - Tree").c_str());
    for (int code : {22, 40, 42}) EXPECT_STREQ(ObjectTypeNames[static_cast<size_t>(code)], (std::to_string(code) + " - 3D forest").c_str());
    // Each entry starts with its own code, so even the repeated names ("Tree", "3D forest") give
    // distinct strings. A set of all entries must therefore keep 73 members; two entries with the
    // same code would bring it below that.
    std::set<std::string> unique(ObjectTypeNames.begin(), ObjectTypeNames.end());
    EXPECT_EQ(unique.size(), 73u);
}

// Every code is compared and only 70 and 71 are skipped, so any other difference between the
// dialog's list and the main list fails here.
TEST(Vocabularies, DialogTypeNamesDifferOnlyIn70And71) {
    for (size_t code = 0; code < 73; ++code) {
        if (code == 70 || code == 71) continue;
        EXPECT_STREQ(DialogObjectTypeNames[code], ObjectTypeNames[code]) << code;
    }
    EXPECT_STREQ(DialogObjectTypeNames[70], "70 - ???");
    EXPECT_STREQ(DialogObjectTypeNames[71], "71 - ???");
    // Entry 69 sits just before the two that differ and is checked by name, to show the blanked
    // entries start at 70.
    EXPECT_STREQ(DialogObjectTypeNames[69], "69 - Parachutist");
}

TEST(Vocabularies, TileNamesCarryTwoDigits) {
    ASSERT_EQ(TileNames.size(), 59u);
    size_t longest = 0;
    for (int tile = 0; tile < 59; ++tile) {
        const std::string entry = TileNames[static_cast<size_t>(tile)];
        char digits[3];
        // "%02d" into 3 bytes gives two digits plus the terminator, so 7 becomes "07". The first
        // five characters of each entry must be those digits followed by " - ".
        std::snprintf(digits, sizeof digits, "%02d", tile);
        EXPECT_EQ(entry.substr(0, 5), std::string(digits) + " - ") << entry;
        longest = std::max(longest, entry.size());
    }
    // 11 is the length of an entry with a six-letter name, such as "43 - RivrND".
    EXPECT_EQ(longest, 11u);
    EXPECT_STREQ(TileNames[0], "00 - Field8");
    EXPECT_STREQ(TileNames[43], "43 - RivrND");
    EXPECT_STREQ(TileNames[58], "58 - CostTR");
}

TEST(Vocabularies, TileNameIsTheEntryWithoutItsNumber) {
    EXPECT_EQ(tile_name(0), "Field8");
    EXPECT_EQ(tile_name(10), "City1");
    EXPECT_EQ(tile_name(45), "Road10");
    EXPECT_EQ(tile_name(58), "CostTR");
    // Rebuilding every entry from tile_name and the padded number proves that tile_name strips
    // exactly the "NN - " prefix and nothing more.
    for (int tile = 0; tile < 59; ++tile) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02d", tile);
        EXPECT_EQ(std::string(digits) + " - " + std::string(tile_name(tile)), TileNames[static_cast<size_t>(tile)]);
    }
}

// EXPECT_DEATH runs each call in a child process and expects it to end that process with a
// matching message. An index outside 0..58 is neither clamped nor answered with an empty name. The
// path function checks the index too, and for -3 only the start of the message is matched.
TEST(Vocabularies, TileOutsideTheListIsAProgrammingError) {
    EXPECT_DEATH(tile_name(59), "tile index 59 outside 0..58");
    EXPECT_DEATH(tile_name(-1), "tile index -1 outside 0..58");
    EXPECT_DEATH(tile_picture_file_name(59), "tile index 59 outside 0..58");
    EXPECT_DEATH(tile_picture_path("C:\\tiles", -3), "tile index -3");
}

TEST(PictureFileNames, EveryTileHasItsFile) {
    const char* expected[59] = {
        "bnField8.pcx", "bnGrass.pcx",  "bnWater.pcx",  "bnCoast1.pcx", "bnCoast3.pcx", "bnCoast2.pcx",
        "bnField1.pcx", "bnField2.pcx", "bnField5.pcx", "bnField4.pcx", "bnalcty.pcx",  "bnalcty2.pcx",
        "bnalcty3.pcx", "bnalcty4.pcx", "bnRiver1.pcx", "bnRiver2.pcx", "bnRiver9.pcx", "bnRiver4.pcx",
        "bnRiver5.pcx", "bnRiver6.pcx", "bnRiver7.pcx", "bnRiver8.pcx", "bnMount1.pcx", "bnMount4.pcx",
        "bnMount3.pcx", "bnMount2.pcx", "bnForst4.pcx", "bnForst1.pcx", "bnForst5.pcx", "bnForst6.pcx",
        "bnForst3.pcx", "bnForst2.pcx", "bnCoast4.pcx", "bnCoast5.pcx", "bnRoad1.pcx",  "bnRoad2.pcx",
        "bnRoad6.pcx",  "bnRoad4.pcx",  "bnField7.pcx", "bnRoad8.pcx",  "bnRoad9.pcx",  "bnForst7.pcx",
        "bnalcty5.pcx", "bnRivrND.pcx", "bnCoast6.pcx", "bnRoad10.pcx", "bnalcty9.pcx", "bnField6.pcx",
        "bnalcty7.pcx", "bnalcty8.pcx", "bnCostU1.pcx", "bnCostU2.pcx", "bnCostBR.pcx", "bnRivrBR.pcx",
        "bnRivrFK.pcx", "bnCostRV.pcx", "bnRivrTR.pcx", "bnCostCT.pcx", "bnCostTR.pcx",
    };
    // The table gives the file name for every index in order. A shift in the tile list or in the
    // naming rule therefore fails at the first tile it moves.
    for (int tile = 0; tile < 59; ++tile) EXPECT_EQ(tile_picture_file_name(tile), expected[tile]) << tile;
}

// The text before " - " plays no part in the result. Only a name that is exactly "City" plus one
// more character, compared with case, is rewritten to "alcty" plus that character. "City1" is the
// one name that also drops its last character, giving "bnalcty.pcx".
TEST(PictureFileNames, CityRuleIsExactAndCaseSensitive) {
    EXPECT_EQ(picture_file_name("10 - City1"), "bnalcty.pcx");
    EXPECT_EQ(picture_file_name("99 - City0"), "bnalcty0.pcx");
    EXPECT_EQ(picture_file_name("99 - CityX"), "bnalctyX.pcx");  // any last character
    EXPECT_EQ(picture_file_name("99 - city3"), "bncity3.pcx");   // case counts
    EXPECT_EQ(picture_file_name("99 - CITY3"), "bnCITY3.pcx");
    EXPECT_EQ(picture_file_name("99 - City12"), "bnCity12.pcx");  // "City1" + "2" is not "City" + one
    EXPECT_EQ(picture_file_name("99 - City"), "bnCity.pcx");
    EXPECT_EQ(picture_file_name("99 - XCity1"), "bnXCity1.pcx");
    // An empty name after the prefix still gets "bn" before it and ".pcx" after it.
    EXPECT_EQ(picture_file_name("99 - "), "bn.pcx");
}

// The folder is not checked for a trailing backslash, so "C:\" gives two backslashes in a row.
TEST(PictureFileNames, PathAlwaysAddsOneBackslash) {
    EXPECT_EQ(tile_picture_path("C:\\tiles", 0), "C:\\tiles\\bnField8.pcx");
    EXPECT_EQ(tile_picture_path("C:\\", 0), "C:\\\\bnField8.pcx");
    EXPECT_EQ(tile_picture_path("D:\\pics", 10), "D:\\pics\\bnalcty.pcx");
}

// Only blanks at the two ends are removed. A blank inside the name stays, and a name of blanks
// alone becomes empty.
TEST(PictureFileNames, TrimBlanks) {
    EXPECT_EQ(trim_blanks("  bnWater.pcx "), "bnWater.pcx");
    EXPECT_EQ(trim_blanks("bn a.pcx"), "bn a.pcx");
    EXPECT_EQ(trim_blanks("   "), "");
}

// --- marker pictures ---------------------------------------------------------------------------

TEST(MarkerPictures, UnselectedIsADiscWithoutCorners) {
    // '#' marks a drawn pixel and '.' a transparent one. The 4 by 4 unselected marker leaves out
    // only its four corner pixels, so 12 pixels are drawn.
    const char* picture[4] = {".##.", "####", "####", ".##."};
    ASSERT_EQ(marker_size(false), 4);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(marker_pixel(false, row, column), picture[row][column] == '#') << row << "," << column;
}

TEST(MarkerPictures, SelectedIsARingWithACentreDot) {
    const char* picture[10] = {
        "..######..", ".#......#.", "#........#", "#........#", "#...##...#",
        "#...##...#", "#........#", "#........#", ".#......#.", "..######..",
    };
    ASSERT_EQ(marker_size(true), 10);
    int red = 0;
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 10; ++column) {
            EXPECT_EQ(marker_pixel(true, row, column), picture[row][column] == '#') << row << "," << column;
            red += marker_pixel(true, row, column);
        }
    }
    // Summing the drawn pixels row by row gives 6 + 2 + 2 + 2 + 4 + 4 + 2 + 2 + 2 + 6 = 32.
    EXPECT_EQ(red, 32);
}

// A row or column outside 0..size-1, on either side, reads as transparent rather than failing.
TEST(MarkerPictures, OutsideIsTransparent) {
    EXPECT_FALSE(marker_pixel(false, 4, 1));
    EXPECT_FALSE(marker_pixel(false, 1, -1));
    EXPECT_FALSE(marker_pixel(true, 10, 2));
    EXPECT_FALSE(marker_pixel(true, 0, 10));
}

// --- marker geometry ---------------------------------------------------------------------------

TEST(MarkerGeometry, InUseMarkerIsCentredOnItsPoint) {
    // From the cases: the place is the origin plus twice the point, less 2 to centre the 4-pixel
    // marker. For example, 8 + 2*100 - 2 = 206 and 8 + 2*7 - 2 = 20. Shifting by -kSelectedShift
    // moves the corner from 6 to 3, which centres the 10-pixel selected marker on the same point.
    EXPECT_EQ(in_use_marker_place(8, 8, 0, 0), (MarkerPlace{6, 6}));
    EXPECT_EQ(shifted(in_use_marker_place(8, 8, 0, 0), -kSelectedShift), (MarkerPlace{3, 3}));
    EXPECT_EQ(in_use_marker_place(8, 8, 255, 255), (MarkerPlace{516, 516}));
    EXPECT_EQ(in_use_marker_place(8, 8, 100, 7), (MarkerPlace{206, 20}));
    // A fractional origin passes through unchanged: 20.5 + 2*1 - 2 = 20.5.
    EXPECT_EQ(in_use_marker_place(20.5f, 3, 1, 2), (MarkerPlace{20.5f, 5}));
    // Selected and back again is where it started.
    const MarkerPlace p = in_use_marker_place(8, 8, 37, 201);
    // Shifting there and back must land exactly on p, so moving between selected and unselected
    // never makes a marker drift.
    EXPECT_EQ(shifted(shifted(p, -kSelectedShift), kSelectedShift), p);
}

// The orientation byte splits a full turn into 256 units, so 32 units make 45 degrees. Each value
// here therefore reaches a corner or the middle of a side of the 10 by 10 box around (5,5). y
// grows downward, so north is y 0.
TEST(MarkerGeometry, IndicatorPointsAtTheCompass) {
    EXPECT_EQ(indicator_end_rounded(0), (IndicatorPixel{5, 0}));     // north, up
    EXPECT_EQ(indicator_end_rounded(32), (IndicatorPixel{0, 0}));
    EXPECT_EQ(indicator_end_rounded(64), (IndicatorPixel{0, 5}));    // west, left
    EXPECT_EQ(indicator_end_rounded(96), (IndicatorPixel{0, 10}));
    EXPECT_EQ(indicator_end_rounded(128), (IndicatorPixel{5, 10}));  // south
    EXPECT_EQ(indicator_end_rounded(160), (IndicatorPixel{10, 10}));
    EXPECT_EQ(indicator_end_rounded(192), (IndicatorPixel{10, 5}));  // east
    EXPECT_EQ(indicator_end_rounded(224), (IndicatorPixel{10, 0}));
}

TEST(MarkerGeometry, IndicatorBetweenTheCorners) {
    // 5 - 5 tan(22.5 degrees) = 2.9289...
    EXPECT_NEAR(indicator_end(16).x, 2.92893, 1e-4);
    EXPECT_EQ(indicator_end(16).y, 0);
    EXPECT_EQ(indicator_end_rounded(16), (IndicatorPixel{3, 0}));
    EXPECT_EQ(indicator_end_rounded(48), (IndicatorPixel{0, 3}));
    EXPECT_EQ(indicator_end_rounded(80), (IndicatorPixel{0, 7}));
    EXPECT_EQ(indicator_end_rounded(112), (IndicatorPixel{3, 10}));
    EXPECT_EQ(indicator_end_rounded(144), (IndicatorPixel{7, 10}));
    EXPECT_EQ(indicator_end_rounded(176), (IndicatorPixel{10, 7}));
    EXPECT_EQ(indicator_end_rounded(208), (IndicatorPixel{10, 3}));
    EXPECT_EQ(indicator_end_rounded(240), (IndicatorPixel{7, 0}));
    // One unit: 5 tan(1.40625 degrees) = 0.1227...
    EXPECT_NEAR(indicator_end(1).x, 5 - 0.122747, 1e-5);
    EXPECT_NEAR(indicator_end(255).x, 5 + 0.122747, 1e-5);
}

// For all 256 values, the end must lie on the edge of the box, within 0..10, and its angle from
// north must grow with o.
TEST(MarkerGeometry, IndicatorEndsOnTheBorderAndTurnsCounterClockwise) {
    double previous_angle = -1;
    for (int o = 0; o < 256; ++o) {
        const IndicatorEnd end = indicator_end(static_cast<std::uint8_t>(o));
        const bool on_border = end.x == 0 || end.x == 10 || end.y == 0 || end.y == 10;
        EXPECT_TRUE(on_border) << o;
        EXPECT_GE(end.x, 0);
        EXPECT_LE(end.x, 10);
        EXPECT_GE(end.y, 0);
        EXPECT_LE(end.y, 10);
        // Counter-clockwise from north on screen (y down): the angle grows with o.
        double angle = std::atan2(-(end.x - 5), -(end.y - 5));
        if (angle < 0) angle += 2 * kPi;
        if (o > 0) {
            EXPECT_GT(angle, previous_angle) << o;
        }
        previous_angle = angle;
        // Mirror image across the north-south line.
        if (o > 0) {
            const IndicatorEnd mirror = indicator_end(static_cast<std::uint8_t>(256 - o));
            EXPECT_NEAR(end.x + mirror.x, 10, 1e-9) << o;
            EXPECT_NEAR(end.y, mirror.y, 1e-9) << o;
        }
    }
}

// Ties go to the even neighbour for both signs: 2.5 gives 2, 3.5 gives 4 and -1.5 gives -2. Values
// off the tie round to the nearest integer.
TEST(MarkerGeometry, RoundHalfEven) {
    EXPECT_EQ(round_half_even(2.5), 2);
    EXPECT_EQ(round_half_even(3.5), 4);
    EXPECT_EQ(round_half_even(0.5), 0);
    EXPECT_EQ(round_half_even(-2.5), -2);
    EXPECT_EQ(round_half_even(-1.5), -2);
    EXPECT_EQ(round_half_even(2.4999), 2);
    EXPECT_EQ(round_half_even(2.5001), 3);
    EXPECT_EQ(round_half_even(7.0), 7);
}

// --- pcxdir.txt ----------------------------------------------------------------------------------

TEST(PcxDirFile, FirstFieldFollowsTheDelimitedRules) {
    // Leading blanks and tabs are skipped. A quoted field ends at its closing quote and may hold
    // commas. An unquoted field ends at a comma or a line break. A missing closing quote takes the
    // rest of the text.
    EXPECT_EQ(first_delimited_field("\"C:\\tiles\"\r\n"), "C:\\tiles");
    EXPECT_EQ(first_delimited_field("   \"C:\\my tiles, old\" , x\r\n"), "C:\\my tiles, old");
    EXPECT_EQ(first_delimited_field("C:\\tiles,second\r\n"), "C:\\tiles");
    EXPECT_EQ(first_delimited_field("  C:\\tiles\r\nnext line"), "C:\\tiles");
    EXPECT_EQ(first_delimited_field("C:\\tiles\nx"), "C:\\tiles");
    EXPECT_EQ(first_delimited_field("C:\\tiles"), "C:\\tiles");
    EXPECT_EQ(first_delimited_field("\"C:\\no closing quote"), "C:\\no closing quote");
    EXPECT_EQ(first_delimited_field("\t\"Z:\\a\""), "Z:\\a");
    // An empty text, blanks only, a pair of quotes with nothing between, or a comma or line break
    // at the very start all give no value rather than an empty string.
    EXPECT_FALSE(first_delimited_field(""));
    EXPECT_FALSE(first_delimited_field("    "));
    EXPECT_FALSE(first_delimited_field("\"\"\r\n"));
    EXPECT_FALSE(first_delimited_field(",C:\\tiles"));
    EXPECT_FALSE(first_delimited_field("\r\nC:\\tiles"));
}

TEST(PcxDirFile, WrittenLineReadsBack) {
    // The file holds one quoted line ended by CR LF, so a folder name that contains a comma reads
    // back whole through first_delimited_field.
    EXPECT_EQ(pcxdir_line("C:\\tiles"), "\"C:\\tiles\"\r\n");
    const fs::path folder = temp_folder("pcxdir");
    const std::string path = (folder / "pcxdir.txt").string();
    ASSERT_TRUE(write_pcxdir_file(path, "Z:\\work\\tiles, old"));
    std::ifstream in(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "\"Z:\\work\\tiles, old\"\r\n");
    EXPECT_EQ(read_pcxdir_file(path), "Z:\\work\\tiles, old");
    // Replaced, not appended.
    ASSERT_TRUE(write_pcxdir_file(path, "C:\\"));
    // The 7 bytes are the opening quote, the three characters of C:\, the closing quote, CR and
    // LF, which shows the longer first line was truncated.
    EXPECT_EQ(fs::file_size(path), 7u);
    EXPECT_EQ(read_pcxdir_file(path), "C:\\");
}

// A missing file and an empty file both read as no value. A write into a folder that does not
// exist reports failure and does not create the folder.
TEST(PcxDirFile, FailuresGiveNothing) {
    const fs::path folder = temp_folder("pcxdir_fail");
    EXPECT_FALSE(read_pcxdir_file((folder / "missing.txt").string()));
    write_bytes(folder / "empty.txt", {});
    EXPECT_FALSE(read_pcxdir_file((folder / "empty.txt").string()));
    EXPECT_FALSE(write_pcxdir_file((folder / "no such folder" / "pcxdir.txt").string(), "C:\\"));
}

// --- the data file -------------------------------------------------------------------------------

TEST(DataFileRead, WholeFileFillsTheTable) {
    const fs::path folder = temp_folder("data");
    // The file is kFileSize + 100 bytes long, so bytes past the expected size do not stop the
    // load. Each tile's block holds its object count 16 bytes in, then 80-byte records from byte
    // 20, with type at +0, orientation at +3, x at +4 and y at +8.
    std::vector<std::uint8_t> image(kvr::kFileSize + 100, 0);
    image[7 * kvr::kTileBlockSize + 16] = 9;                      // tile 7's count
    image[7 * kvr::kTileBlockSize + 20 + 80 * 3 + 0] = 58;        // tile 7, slot 3: type
    image[7 * kvr::kTileBlockSize + 20 + 80 * 3 + 3] = 200;       // orientation
    image[7 * kvr::kTileBlockSize + 20 + 80 * 3 + 4] = 17;        // x
    image[7 * kvr::kTileBlockSize + 20 + 80 * 3 + 8] = 255;       // y
    // Only the last byte of tile 58's slot 63 is set, and that record must still load as not in
    // use, so the byte has no effect on it.
    image[58 * kvr::kTileBlockSize + 20 + 80 * 63 + 79] = 1;      // a skipped byte only
    write_bytes(folder / "KVR_ZPL.DAT", image);

    kvr::ObjectTable table;
    // This record must come back as the default record, which shows the load replaces the whole
    // table rather than merging into it.
    table.object(0, 0) = {1, 2, 3, 4, true};  // overwritten by the load
    std::string reason;
    ASSERT_TRUE(read_data_file((folder / "KVR_ZPL.DAT").string(), table, reason)) << reason;
    EXPECT_EQ(table.tile(7).object_count, 9);
    EXPECT_EQ(table.object(7, 3), (kvr::ObjectRecord{58, 200, 17, 255, true}));
    EXPECT_EQ(table.object(0, 0), kvr::ObjectRecord{});
    EXPECT_FALSE(table.object(58, 63).in_use);
}

TEST(DataFileRead, ShortOrMissingFileChangesNothing) {
    const fs::path folder = temp_folder("data_short");
    // A file one byte short of kFileSize must fail, so the check covers the whole size and not
    // just the bytes the records use.
    write_bytes(folder / "short.dat", std::vector<std::uint8_t>(kvr::kFileSize - 1, 1));
    kvr::ObjectTable table;
    table.object(3, 4) = {1, 2, 3, 4, true};
    const kvr::ObjectTable before = table;
    std::string reason;
    EXPECT_FALSE(read_data_file((folder / "short.dat").string(), table, reason));
    EXPECT_EQ(table, before);
    // The reason must contain both numbers, which differ by the one missing byte.
    EXPECT_NE(reason.find("303259"), std::string::npos) << reason;
    EXPECT_NE(reason.find("303260"), std::string::npos) << reason;

    reason.clear();
    EXPECT_FALSE(read_data_file((folder / "missing.dat").string(), table, reason));
    EXPECT_EQ(table, before);
    // A missing file gives a different reason from a short one.
    EXPECT_NE(reason.find("cannot be opened"), std::string::npos) << reason;
}

// --- the command line ----------------------------------------------------------------------------

TEST(CommandLine, FirstArgument) {
    // Leading blanks are skipped. An unquoted argument ends at the first blank, while a quoted one
    // may hold blanks and ends at its closing quote. No argument gives an empty string, and an
    // unclosed quote takes the rest of the line.
    EXPECT_EQ(first_argument("KVR_ZPL.DAT"), "KVR_ZPL.DAT");
    EXPECT_EQ(first_argument("  KVR_ZPL.DAT other"), "KVR_ZPL.DAT");
    EXPECT_EQ(first_argument("\"C:\\my files\\KVR_ZPL.DAT\" x"), "C:\\my files\\KVR_ZPL.DAT");
    EXPECT_EQ(first_argument(""), "");
    EXPECT_EQ(first_argument("   "), "");
    EXPECT_EQ(first_argument("\"C:\\open"), "C:\\open");
}

// --- the values of the position and orientation boxes -------------------------------------------

TEST(BoxValue, DecimalNumbersOnly) {
    // The whole text, apart from blanks at its ends, must be one decimal number. Exponents are
    // accepted, and so is a point with digits on one side only.
    EXPECT_EQ(box_value("12"), 12.0);
    EXPECT_EQ(box_value(" 12.5 "), 12.5);
    EXPECT_EQ(box_value("-5"), -5.0);
    EXPECT_EQ(box_value("300"), 300.0);
    EXPECT_EQ(box_value("1e3"), 1000.0);
    EXPECT_EQ(box_value("12."), 12.0);
    EXPECT_EQ(box_value(".5"), 0.5);
    EXPECT_FALSE(box_value(""));
    EXPECT_FALSE(box_value("  "));
    EXPECT_FALSE(box_value("-"));
    EXPECT_FALSE(box_value("ab"));
    EXPECT_FALSE(box_value("12a"));
    EXPECT_FALSE(box_value("1 2"));
    // Infinity, NaN, hex and values beyond the range of a double give no value, even though a C
    // library parser could read them as numbers.
    EXPECT_FALSE(box_value("inf"));
    EXPECT_FALSE(box_value("nan"));
    EXPECT_FALSE(box_value("0x10"));
    EXPECT_FALSE(box_value("1e999"));
}

// The separator passed in takes the place of the point, so a point in the text becomes a wrong
// character. Two separators, or a separator with no digits, also fail.
TEST(BoxValue, ReadInTheUsersDecimalSeparator) {
    EXPECT_EQ(box_value("12,5", ","), 12.5);
    EXPECT_EQ(box_value(" -0,25 ", ","), -0.25);
    EXPECT_EQ(box_value("13", ","), 13.0);
    EXPECT_FALSE(box_value("12.5", ","));  // a point is no separator there
    EXPECT_FALSE(box_value("12,5"));
    EXPECT_FALSE(box_value("1,2,3", ","));
    EXPECT_FALSE(box_value(",", ","));
    // Separators of more than one character, as the regional settings allow.
    EXPECT_EQ(box_value("7<>75", "<>"), 7.75);
    // A two-character separator must appear whole, and "7<75" contains only half of it.
    EXPECT_FALSE(box_value("7<75", "<>"));
    EXPECT_EQ(box_value("2.5", ""), 2.5);  // no separator known: the point
}

TEST(BoxValue, StoredByteRoundsHalvesToEven) {
    EXPECT_EQ(stored_byte(12.5), 12);
    EXPECT_EQ(stored_byte(13.5), 14);
    EXPECT_EQ(stored_byte(12.49), 12);
    EXPECT_EQ(stored_byte(254.5), 254);
    EXPECT_EQ(stored_byte(255.0), 255);
    EXPECT_EQ(stored_byte(0.5), 0);
    EXPECT_EQ(stored_byte(0.0), 0);
}
