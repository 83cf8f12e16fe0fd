// kvrtool render against the editor itself under Wine: the real main window is made
// in-process, a file is loaded, a tile chosen and a slot selected as a user would, and the
// picture box's pixels on screen must equal those of kvrtool.exe's PNG for the same file,
// tile and selection. Also the indicator pixels of the editor's own marker control against
// the portable rule, for every orientation.
#include <cstdio>

#include "editor/ui/marker_pictures.h"
#include "kvrtool_exe_support_win.h"
#include "tests/ui/editor_support_win.h"
#include "tools/kvrtool/tile_render.h"

using namespace kvr;
using namespace kvr::test;
using namespace kvr::ui;

namespace {

constexpr int kBoxLeft = 8, kBoxTop = 8;  // img_pcxfile in frm_main's client area

class RenderAgainstEditor : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        if (HasFatalFailure()) return;
        demo_file_ = WinePath(KVR_DEMO_DIR "/KVR_ZPL.DAT");
        demo_tiles_ = WinePath(KVR_DEMO_DIR "/tiles");
        // The native build makes the demo data; the test command builds it first.
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(ReadFileBytes(demo_file_, bytes)) << "no demo data at " << KVR_DEMO_DIR;
        std::string reason;
        ASSERT_TRUE(parse_file_image(bytes.data(), bytes.size(), demo_table_, reason));
        ASSERT_EQ(GetSysColor(COLOR_WINDOW) & 0xFFFFFF, 0xFFFFFFu) << "kvrtool draws the default window colour";
        // The demo's own tile pictures: the window is made again to read them from pcxdir.txt.
        DestroyWindow(window_);
        DropQuitMessage();
        ASSERT_TRUE(write_pcxdir_file(folder_ + "\\pcxdir.txt", demo_tiles_));
        MakeMainWindow();
        SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    }

    // The picture box as the screen shows it.
    std::vector<std::uint32_t> ShownBox() {
        SetForegroundWindow(window_);
        RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
        PumpMessages();
        POINT origin = {kBoxLeft, kBoxTop};
        ClientToScreen(window_, &origin);
        return ScreenPixels(origin.x, origin.y, tool::kTileViewSize, tool::kTileViewSize);
    }

    // The editor after a tile choice and, unless none, a selection of `slot`.
    void show(int tile, int slot) {
        ChooseTile(tile);
        PumpMessages();
        if (slot != tool::kNoSelection && slot != 0) {
            SetSpinValue(item(IDC_UPD_CURROBJECT), slot);  // as its spinner does
            PumpMessages();
            ASSERT_EQ(SpinValue(IDC_UPD_CURROBJECT), slot);
        }
    }

    // kvrtool.exe's PNG for the same file, tile and selection.
    pcx::Image rendered(const std::string& data_file, int tile, int slot) {
        std::string args = "render " + QuoteArg(data_file) + " --pictures " + QuoteArg(demo_tiles_) + " --tile " +
                           std::to_string(tile) + " -o " + QuoteArg(folder_ + "\\view.png");
        if (slot != tool::kNoSelection) args += " --select " + std::to_string(slot);
        const ExeResult r = RunKvrtoolExe(args, folder_);
        EXPECT_EQ(r.exit_code, 0u) << r.err;
        pcx::Image png;
        std::string reason;
        EXPECT_TRUE(ReadPngFile(folder_ + "\\view.png", png, reason)) << reason;
        return png;
    }

    void ExpectSamePixels(const std::string& data_file, int tile, int slot) {
        SCOPED_TRACE("tile " + std::to_string(tile) + ", selection " + std::to_string(slot));
        show(tile, slot);
        const std::vector<std::uint32_t> screen = ShownBox();
        const pcx::Image png = rendered(data_file, tile, slot);
        ASSERT_EQ(png.width, tool::kTileViewSize);
        ASSERT_EQ(png.pixels.size(), screen.size());
        int differing = 0;
        for (int y = 0; y < tool::kTileViewSize; ++y)
            for (int x = 0; x < tool::kTileViewSize; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * tool::kTileViewSize + static_cast<std::size_t>(x);
                if (png.pixels[i] == screen[i]) continue;
                if (++differing <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": editor " << std::hex << screen[i] << ", kvrtool " << png.pixels[i];
            }
        EXPECT_EQ(differing, 0);
    }

    std::string demo_file_, demo_tiles_;
    ObjectTable demo_table_;
};

// A slot of `tile` in use, other than 0, whose x (or y, with `y`) equals slot 0's.
int SlotSharingSlot0(const TileRecord& tile, bool y) {
    for (int k = 1; k < kSlotCount; ++k) {
        const ObjectRecord& r = tile.object(k);
        if (r.in_use && (y ? r.y == tile.object(0).y : r.x == tile.object(0).x)) return k;
    }
    return -1;
}

TEST_F(RenderAgainstEditor, DemoTilesWithTheirSelectionsLookTheSame) {
    LoadFileByCommand(demo_file_);
    ASSERT_TRUE(MainWindow_IsFileLoaded(window_));
    // Tile 0 (the first the editor shows), its slot 0 selected by the tile choice and two
    // other slots; the full tile 10 with its last slot; an empty tile.
    ExpectSamePixels(demo_file_, 0, 0);
    ExpectSamePixels(demo_file_, 0, 5);
    ExpectSamePixels(demo_file_, 0, 17);
    ExpectSamePixels(demo_file_, 10, 63);
    ExpectSamePixels(demo_file_, 10, 1);
    int empty = -1;
    for (int t = 0; t < kTileCount && empty < 0; ++t)
        if (!demo_table_.object(t, 0).in_use) empty = t;
    ASSERT_GE(empty, 0);
    ExpectSamePixels(demo_file_, empty, tool::kNoSelection);
}

TEST_F(RenderAgainstEditor, EdgesOverlapsAndSharedCoordinatesLookTheSame) {
    // Tile 1: slot 0 empty (so nothing is selected after the tile choice); objects in the
    // corners and on the edges, two on one place, one sharing another's x, types beyond
    // the list. Tile 2: slot 3 with slot 0's x, slot 4 with slot 0's y.
    ObjectTable table;
    auto put = [&](int t, int k, int type, int o, int x, int y) {
        table.object(t, k) = {static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(o), static_cast<std::uint8_t>(x),
                              static_cast<std::uint8_t>(y), true};
    };
    put(1, 1, 17, 0, 0, 0);
    put(1, 2, 90, 32, 255, 255);
    put(1, 3, 1, 64, 0, 255);
    put(1, 4, 2, 96, 255, 0);
    put(1, 5, 3, 128, 100, 100);
    put(1, 6, 4, 160, 100, 100);
    put(1, 7, 200, 224, 101, 99);
    put(2, 0, 5, 10, 60, 70);
    put(2, 3, 6, 200, 60, 90);
    put(2, 4, 7, 250, 80, 70);
    put(2, 5, 8, 3, 61, 71);
    const std::string data_file = folder_ + "\\edges.dat";
    ASSERT_TRUE(WriteFileBytes(data_file, FileImage(table)));
    LoadFileByCommand(data_file);
    ASSERT_TRUE(MainWindow_IsFileLoaded(window_));
    ExpectSamePixels(data_file, 1, tool::kNoSelection);
    for (int slot : {1, 2, 3, 5, 6}) ExpectSamePixels(data_file, 1, slot);
    for (int slot : {3, 4, 5}) ExpectSamePixels(data_file, 2, slot);
    EXPECT_EQ(SlotSharingSlot0(table.tile(2), false), 3);
    EXPECT_EQ(SlotSharingSlot0(table.tile(2), true), 4);
}

// The indicator as the editor's marker control paints it, for every orientation, against
// the portable rule kvrtool draws by.
TEST_F(RenderAgainstEditor, IndicatorPixelsOfTheMarkerControlFollowThePortableRule) {
    HWND marker = CreateMarker(window_, 999, {600, 400}, true);
    ASSERT_NE(marker, nullptr);
    int mismatched = 0;
    for (int o = 0; o < 256; ++o) {
        const IndicatorPixel end = indicator_end_rounded(static_cast<std::uint8_t>(o));
        Marker_SetPicture(marker, true);
        Marker_DrawIndicator(marker, {static_cast<double>(end.x), static_cast<double>(end.y)});
        const std::vector<std::uint32_t> pixels = ClientPixels(marker, 10, 10);
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c) {
                const std::uint32_t expected = indicator_covers(end, r, c) ? tool::kIndicatorColour
                                               : marker_pixel(true, r, c)  ? kMarkerRed
                                                                           : tool::kWindowColour;
                if (pixels[static_cast<std::size_t>(r * 10 + c)] != expected && ++mismatched <= 5)
                    ADD_FAILURE() << "orientation " << o << ", pixel " << c << "," << r;
            }
    }
    EXPECT_EQ(mismatched, 0);
    DestroyWindow(marker);
}

}  // namespace
