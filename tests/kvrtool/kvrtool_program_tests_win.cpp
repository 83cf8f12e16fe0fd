// kvrtool.exe, the Windows build, run as a program under Wine: one command of each kind on
// the demo data file, with exit codes, output and files checked.
#include <gtest/gtest.h>

#include "editor/data/kvr_file.h"
#include "editor/data/replace_objects.h"
#include "editor/picture/pcx.h"
#include "editor/ui/vocabularies.h"
#include "kvrtool_exe_support_win.h"
#include "tools/kvrtool/tile_render.h"
#include "tests/support/files_support_win.h"

namespace kvr::test {
namespace {

// Reports success only when every byte was written and fclose also succeeded; fclose runs even
// after a short write, so the file is never left open.
bool WriteWhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// True for any path whose attributes the system can report, whether it is a file or a folder. The
// tests use it both to require that output exists and to require that a failed or repeated build
// left nothing behind.
bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Each test gets a folder named after itself under testtmp\kvrtool-exe, emptied before use, so
// files from an earlier run cannot make a check pass. demo_bytes_ keeps the demo file as read, for
// byte-for-byte comparison with what the program writes.
class KvrtoolExe : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string base = WindowsPathOf(KVR_BINARY_DIR "/testtmp");
        // CreateDirectoryA makes only the last level of a path, so the parents are made one at a
        // time. Its failure when a folder is already there is ignored on purpose.
        CreateDirectoryA(base.c_str(), nullptr);
        CreateDirectoryA((base + "\\kvrtool-exe").c_str(), nullptr);
        folder_ = base + "\\kvrtool-exe\\" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears whatever an earlier run of the same test left before the folder is made again.
        test_support::RemoveTree(folder_);
        CreateDirectoryA(folder_.c_str(), nullptr);
        demo_ = WindowsPathOf(KVR_DEMO_DIR "/KVR_ZPL.DAT");
        tiles_ = WindowsPathOf(KVR_DEMO_DIR "/tiles");
        // The native build makes the demo data; the test command builds it first.
        ASSERT_TRUE(ReadWhole(demo_, demo_bytes_)) << "no demo data at " << KVR_DEMO_DIR;
        // A fatal assertion in SetUp skips the test body, so no test runs without both the demo
        // data and the built program.
        ASSERT_TRUE(exists(KvrtoolExePath())) << KvrtoolExePath();
    }
    // Every run captures its output into this test's own folder, under names numbered by run.
    ExeResult run(const std::string& arguments) { return RunKvrtoolExe(arguments, folder_); }
    std::string at(const std::string& name) const { return folder_ + "\\" + name; }

    std::string folder_, demo_, tiles_;
    std::vector<std::uint8_t> demo_bytes_;
};

TEST_F(KvrtoolExe, HelpAndUnknownCommand) {
    ExeResult r = run("--help");
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_NE(r.out.find("usage: kvrtool COMMAND"), std::string::npos) << r.out;
    r = run("render --help");
    EXPECT_EQ(r.exit_code, 0u);
    // rfind with a start of 0 matches only at the very beginning, so the help text must start with
    // the render usage line rather than merely contain it.
    EXPECT_EQ(r.out.rfind("usage: kvrtool render", 0), 0u) << r.out;
    r = run("unheard-of");
    EXPECT_EQ(r.exit_code, 2u);
    EXPECT_NE(r.err.find("unknown command"), std::string::npos) << r.err;
}

TEST_F(KvrtoolExe, DumpAndBuildGiveBackTheDemoFile) {
    ExeResult r = run("dump " + QuoteArg(demo_) + " --all");
    ASSERT_EQ(r.exit_code, 0u) << r.err;
    // The dump must use plain line feeds even though the program runs on Windows, or the text
    // would differ from the native build's dump.
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << "plain line feeds on Windows too";
    EXPECT_EQ(r.out.rfind("# tile", 0), 0u);
    ASSERT_TRUE(WriteWhole(at("dump.txt"), std::vector<std::uint8_t>(r.out.begin(), r.out.end())));
    r = run("build " + QuoteArg(at("dump.txt")) + " -o " + QuoteArg(at("out.dat")));
    ASSERT_EQ(r.exit_code, 0u) << r.err;
    std::vector<std::uint8_t> built;
    ASSERT_TRUE(ReadWhole(at("out.dat"), built));
    // The rebuild must equal the demo file byte for byte, not just parse to the same table.
    EXPECT_TRUE(built == demo_bytes_);
    // Again over the file now there: replaced whole.
    r = run("build " + QuoteArg(at("dump.txt")) + " -o " + QuoteArg(at("out.dat")));
    EXPECT_EQ(r.exit_code, 0u) << r.err;
    // The second build writes over an existing out.dat and must leave no ".kvrtool-partial" file
    // beside it.
    EXPECT_FALSE(exists(at("out.dat.kvrtool-partial")));
}

TEST_F(KvrtoolExe, BuildOfBadInputWritesNothing) {
    const std::string text = "0 0 yes 17 1 2 3\n0 1 yes 17 1 2 300\n";
    ASSERT_TRUE(WriteWhole(at("bad.txt"), std::vector<std::uint8_t>(text.begin(), text.end())));
    const ExeResult r = run("build " + QuoteArg(at("bad.txt")) + " -o " + QuoteArg(at("out.dat")));
    EXPECT_EQ(r.exit_code, 2u);
    EXPECT_NE(r.err.find("bad.txt:2: orientation 300 is outside 0..255"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(at("out.dat")));
}

TEST_F(KvrtoolExe, ReplaceThenDiffAndCheck) {
    // Every "Hangar" (27) becomes a "Warehouse" (41); the demo file has some on tile 0.
    ExeResult r = run("replace " + QuoteArg(demo_) + " --type Hangar --to 41 -o " + QuoteArg(at("replaced.dat")));
    ASSERT_EQ(r.exit_code, 0u) << r.err;
    ObjectTable table, expected;
    std::string reason;
    // The expected result is made in-process by parsing the demo bytes and applying
    // replace_objects with the same find and replace types over all tiles. The program's file must
    // then equal build_save_image of that table.
    ASSERT_TRUE(parse_file_image(demo_bytes_.data(), demo_bytes_.size(), expected, reason));
    ReplaceSettings s;
    s.find_type = 27;
    s.replace_type = 41;
    s.all_tiles = true;
    const int changed = replace_objects(expected, s);
    ASSERT_GT(changed, 0);
    // The count the program prints must match the number of objects the in-process replace
    // changed.
    EXPECT_NE(r.out.find("changed " + std::to_string(changed) + " of type 27 \"Hangar\""), std::string::npos) << r.out;
    std::vector<std::uint8_t> replaced;
    ASSERT_TRUE(ReadWhole(at("replaced.dat"), replaced));
    EXPECT_TRUE(replaced == build_save_image(expected));

    r = run("diff " + QuoteArg(demo_) + " " + QuoteArg(at("replaced.dat")));
    // diff exits with 1 when the files differ and 0 when they are the same. Only "< " lines that
    // follow a line feed are counted, and the test expects one such line per changed object.
    EXPECT_EQ(r.exit_code, 1u) << r.err;
    std::size_t before = 0;
    for (std::size_t at = r.out.find("\n< "); at != std::string::npos; at = r.out.find("\n< ", at + 1)) ++before;
    EXPECT_EQ(before, static_cast<std::size_t>(changed));
    EXPECT_EQ(run("diff " + QuoteArg(demo_) + " " + QuoteArg(demo_)).exit_code, 0u);

    r = run("check " + QuoteArg(at("replaced.dat")));
    EXPECT_EQ(r.exit_code, 0u) << r.out;
    std::vector<std::uint8_t> damaged = demo_bytes_;
    // Sets tile 0's count byte to 99, above the 64 slots a tile holds. check must then exit with 1
    // and report that value.
    damaged[kCountOffset] = 99;
    ASSERT_TRUE(WriteWhole(at("damaged.dat"), damaged));
    r = run("check " + QuoteArg(at("damaged.dat")));
    EXPECT_EQ(r.exit_code, 1u);
    EXPECT_NE(r.out.find("object count 99 is above 64"), std::string::npos) << r.out;
}

TEST_F(KvrtoolExe, RenderWritesTheTileViewAndTheContactSheet) {
    // Renders tile 0 with slot 2 selected. The PNG must equal tool::render_tile on the same PCX
    // picture and the same parsed tile.
    ExeResult r = run("render " + QuoteArg(demo_) + " --pictures " + QuoteArg(tiles_) + " --tile 0 --select 2 -o " + QuoteArg(at("t0.png")));
    ASSERT_EQ(r.exit_code, 0u) << r.err;
    pcx::Image png;
    std::string reason;
    ASSERT_TRUE(ReadPngFile(at("t0.png"), png, reason)) << reason;
    std::vector<std::uint8_t> pcx_file;
    ASSERT_TRUE(ReadWhole(tiles_ + "\\" + ui::tile_picture_file_name(0), pcx_file));
    pcx::Image picture;
    ASSERT_TRUE(pcx::decode(pcx_file.data(), pcx_file.size(), picture, reason)) << reason;
    ObjectTable table;
    ASSERT_TRUE(parse_file_image(demo_bytes_.data(), demo_bytes_.size(), table, reason));
    const pcx::Image expected = tool::render_tile(picture, table.tile(0), 2);
    // A single tile view is 512 pixels wide.
    EXPECT_EQ(png.width, 512);
    EXPECT_TRUE(png.pixels == expected.pixels);

    r = run("render " + QuoteArg(demo_) + " --pictures " + QuoteArg(tiles_) + " --all -o " + QuoteArg(at("sheet.png")));
    ASSERT_EQ(r.exit_code, 0u) << r.err;
    ASSERT_TRUE(ReadPngFile(at("sheet.png"), png, reason)) << reason;
    // On the contact sheet, tile 0 is drawn without a selection at sheet_place(0). That 512 by 512
    // block, indexed row by row with the sheet's own width as stride, must match the single view;
    // the loops stop at the first difference.
    const tool::SheetPlace p = tool::sheet_place(0);
    const pcx::Image view = tool::render_tile(picture, table.tile(0), tool::kNoSelection);
    bool same = true;
    for (int y = 0; y < 512 && same; ++y)
        for (int x = 0; x < 512 && same; ++x)
            same = png.pixels[static_cast<std::size_t>(p.top + y) * static_cast<std::size_t>(png.width) + static_cast<std::size_t>(p.left + x)] ==
                   view.pixels[static_cast<std::size_t>(y) * 512 + static_cast<std::size_t>(x)];
    EXPECT_TRUE(same);
}

}  // namespace
}  // namespace kvr::test
